// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import VeskTavrel

// "Настройки истории": how long and how much of it is kept, and clearing it
// after a question. A change is kept at once; the writer applies it from its
// next batch on, a little at a time.
ToolButton {
    id: button

    required property HistorySettings history

    objectName: "historySettingsButton"
    enabled: history !== null
    display: AbstractButton.IconOnly
    text: "Настройки истории"
    Accessible.name: text
    contentItem: MaterialIcon {
        name: "tune"
        size: 20
        color: button.hovered || popup.opened ? Theme.lightText : Theme.softText
    }
    onClicked: popup.opened ? popup.close() : popup.open()

    LazyToolTip {
        text: button.text
        shown: button.hovered && !popup.opened
    }

    component Label: Text {
        textFormat: Text.PlainText
        color: Theme.softText
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    Popup {
        id: popup
        objectName: "historySettingsPopup"
        y: button.height + 6
        x: Math.min(0, button.width - width)
        padding: 18
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        Material.theme: Material.Dark
        Material.accent: Theme.accentViolet

        background: Rectangle {
            color: Theme.dialogFill
            radius: Theme.dialogRadius
            border.width: 1
            border.color: Theme.hairline
        }

        contentItem: ColumnLayout {
            spacing: 12

            Text {
                text: "Настройки истории"
                textFormat: Text.PlainText
                color: Theme.lightText
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }

            GridLayout {
                columns: 2
                columnSpacing: 14
                rowSpacing: 8

                Label { text: "Хранить, дней" }
                SpinBox {
                    objectName: "historyDaysBox"
                    from: button.history ? button.history.minDays : 1
                    to: button.history ? button.history.maxDays : 1
                    value: button.history ? button.history.maxAgeDays : 1
                    editable: true
                    onValueModified: button.history.maxAgeDays = value
                }

                Label { text: "Размер файла не больше, МБ" }
                SpinBox {
                    objectName: "historySizeBox"
                    from: button.history ? button.history.minMegabytes : 1
                    to: button.history ? button.history.maxMegabytesLimit : 1
                    value: button.history ? button.history.maxMegabytes : 1
                    stepSize: 64
                    editable: true
                    onValueModified: button.history.maxMegabytes = value
                }
            }

            Text {
                Layout.fillWidth: true
                Layout.maximumWidth: 380
                text: "Что старше или не помещается, удаляется понемногу, начиная с самого старого."
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }

            Button {
                objectName: "clearHistoryButton"
                text: "Очистить историю…"
                flat: true
                font.family: Theme.fontFamily
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.dangerRed
                onClicked: {
                    popup.close()
                    confirm.ask("delete_sweep", "Очистить историю?",
                                "Будут удалены все записанные сокеты и их процессы. Отменить это нельзя.",
                                "Очистить", () => button.history.clearHistory())
                }
            }
        }
    }

    ConfirmDialog {
        id: confirm
    }
}
