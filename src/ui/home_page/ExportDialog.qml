// SPDX-License-Identifier: MIT
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import VeskTavrel

// The save dialog of the export, in the window's own theme and language: a
// folder to browse, a name (typed relative to that folder, or a path of its
// own) and the format. The name's suffix and the format follow each other,
// and the name stays while the folder changes. "Сохранить" hands the file to
// the flow; a typed folder name opens that folder instead.
Dialog {
    id: dialog

    required property ExportFlow flow

    // Opens the dialog on a fresh name, in the folder and format last chosen.
    function ask() {
        location.start()
        open()
    }

    function save() {
        if (!location.accept()) {
            nameField.forceActiveFocus()
            return
        }
        flow.save(location.fileUrl, location.formatIndex)
        close()
    }

    objectName: "exportDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 48 : 640)
    height: Math.min(560, parent ? parent.height - 48 : 560)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 24
    topPadding: 22

    onOpened: {
        nameField.forceActiveFocus(Qt.TabFocusReason)
        const dot = nameField.text.lastIndexOf(".")
        nameField.select(0, dot > 0 ? dot : nameField.text.length)
    }

    Material.theme: Material.Dark
    Material.accent: Theme.accentViolet

    Overlay.modal: Rectangle {
        color: ThemeMath.at(Theme.surfaceContainerLowest, 0.62)
    }

    background: Rectangle {
        color: Theme.dialogFill
        radius: Theme.dialogRadius
        border.width: 1
        border.color: Theme.hairline
    }

    ExportLocation {
        id: location
    }

    FolderListModel {
        id: folderModel
        folder: location.folderUrl
        showDirsFirst: true
        showDotAndDotDot: false
        nameFilters: ["*.csv", "*.json"]
        caseSensitive: false
    }

    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.softText
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    contentItem: ColumnLayout {
        spacing: 12

        Text {
            objectName: "exportTitle"
            text: dialog.flow.title
            textFormat: Text.PlainText
            color: Theme.lightText
            font.family: Theme.fontFamily
            font.pixelSize: 19
            font.weight: Font.DemiBold
        }

        RowLayout {
            spacing: 8

            RoundButton {
                objectName: "exportUp"
                flat: true
                enabled: location.canGoUp
                onClicked: location.goUp()
                contentItem: MaterialIcon { name: "arrow_upward"; size: 20; color: Theme.lightText }
                ToolTip.visible: hovered
                ToolTip.text: "Вверх"
            }

            ThemedTextField {
                id: folderField
                objectName: "exportFolder"
                Layout.fillWidth: true
                dense: true
                text: location.shownFolder
                placeholderText: "Папка"
                // A folder typed here opens on Enter; another text goes back.
                onAccepted: if (!location.openFolder(text)) text = Qt.binding(() => location.shownFolder)
                onActiveFocusChanged: if (!activeFocus) text = Qt.binding(() => location.shownFolder)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.surfaceContainerLow
            radius: Theme.fieldRadius
            border.width: 1
            border.color: Theme.hairline
            clip: true

            ListView {
                id: folderList
                objectName: "exportFolderList"
                anchors.fill: parent
                anchors.margins: 4
                model: folderModel
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ThemedScrollBar {}

                delegate: ItemDelegate {
                    id: entry
                    required property string fileName
                    required property bool fileIsDir

                    objectName: "exportEntry_" + fileName
                    width: ListView.view.width
                    height: 34
                    onClicked: {
                        if (fileIsDir)
                            location.openFolder(fileName)
                        else
                            location.fileName = fileName
                    }
                    onDoubleClicked: if (!fileIsDir) dialog.save()

                    contentItem: RowLayout {
                        spacing: 10
                        MaterialIcon {
                            name: entry.fileIsDir ? "folder" : "description"
                            color: entry.fileIsDir ? Theme.accentViolet : Theme.mutedText
                        }
                        Text {
                            Layout.fillWidth: true
                            text: entry.fileName
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            color: Theme.lightText
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                        }
                    }
                }

                Caption {
                    anchors.centerIn: parent
                    visible: folderList.count === 0
                    text: "Нет папок и файлов CSV или JSON"
                    color: Theme.mutedText
                }
            }
        }

        GridLayout {
            columns: 2
            columnSpacing: 12
            rowSpacing: 8

            Caption { text: "Имя файла" }
            ThemedTextField {
                id: nameField
                objectName: "exportFileName"
                Layout.fillWidth: true
                dense: true
                text: location.fileName
                onTextEdited: location.fileName = text
                onAccepted: dialog.save()
            }

            Caption { text: "Тип файла" }
            ComboBox {
                objectName: "exportFormat"
                Layout.preferredWidth: 200
                model: location.formatNames
                currentIndex: location.formatIndex
                onActivated: (index) => location.formatIndex = index
                font.family: Theme.fontFamily
            }
        }

        Caption {
            objectName: "exportHint"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            text: location.problem !== "" ? location.problem
                  : location.replacesFile ? "Файл уже есть и будет заменён" : ""
            color: location.problem !== "" || location.replacesFile ? Theme.orange : Theme.softText
        }

        RowLayout {
            spacing: 10

            Item { Layout.fillWidth: true }

            Button {
                objectName: "exportCancel"
                text: "Отмена"
                flat: true
                font.family: Theme.fontFamily
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.accentViolet
                onClicked: dialog.close()
            }

            Button {
                objectName: "exportSave"
                text: "Сохранить"
                enabled: location.problem === ""
                highlighted: true
                font.family: Theme.fontFamily
                font.capitalization: Font.MixedCase
                font.weight: Font.DemiBold
                onClicked: dialog.save()
            }
        }
    }
}
