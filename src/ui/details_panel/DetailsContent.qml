// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The panel's scrolling content: header, the sections "Сокет", "Процесс" and
// the other ports of the process, then the three actions.
Item {
    id: content

    required property DetailsPresenter presenter

    signal closeRequested()
    signal terminateRequested()

    Flickable {
        id: scroller
        objectName: "detailsScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ThemedScrollBar {}

        Column {
            id: column
            x: 20
            y: 20
            width: scroller.width - 40
            spacing: 18

            // Header: the process tile, name and pid, and the close button.
            Item {
                width: column.width
                height: 44

                GlowShadow {
                    target: tile
                    radius: tile.radius
                    tint: Theme.accentViolet
                    blur: 20
                    alpha: 0.35
                }

                Rectangle {
                    id: tile
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 42
                    height: 42
                    radius: 12
                    gradient: Gradient {
                        GradientStop { position: 0; color: ThemeMath.at(Theme.deepViolet, 0.55) }
                        GradientStop { position: 1; color: ThemeMath.at(Theme.darkViolet, 0.65) }
                    }
                    border.width: 1
                    border.color: ThemeMath.at(Theme.accentViolet, 0.45)

                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "terminal"
                        size: 22
                        color: Theme.brightLilac
                    }
                }

                Column {
                    anchors.left: tile.right
                    anchors.leftMargin: 12
                    anchors.right: closeButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        objectName: "panelProcessName"
                        width: parent.width
                        text: content.presenter.processName
                        textFormat: Text.PlainText
                        color: Theme.lightText
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    Text {
                        objectName: "panelPid"
                        width: parent.width
                        text: content.presenter.pidText
                        textFormat: Text.PlainText
                        color: Theme.mutedText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }

                Item {
                    id: closeButton
                    objectName: "closeButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 34
                    height: 34

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: closeMouse.containsMouse ? ThemeMath.at(Theme.surfaceContainerHighest, 0.9)
                                                        : ThemeMath.at(Theme.surfaceContainerHighest, 0)
                        Behavior on color { ColorAnimation { duration: 150 } }
                    }

                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 20
                        color: closeMouse.containsMouse ? Theme.lightText : Theme.softText
                    }

                    MouseArea {
                        id: closeMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: content.closeRequested()
                    }

                    ThemedToolTip {
                        objectName: "closeToolTip"
                        visible: closeMouse.containsMouse
                        text: "Закрыть панель"
                    }
                }
            }

            Section {
                title: "Сокет"
                width: column.width

                Field { width: parent.width; contextMenu: valueMenu; label: "Протокол"; value: content.presenter.protocolLabel }
                Field { width: parent.width; contextMenu: valueMenu; label: "Локальный адрес"; value: content.presenter.localEndpoint }
                Field { width: parent.width; contextMenu: valueMenu; label: "Удалённый адрес"; value: content.presenter.remoteEndpoint }
                Field { width: parent.width; contextMenu: valueMenu; label: "Состояние"; value: content.presenter.stateLabel }
                Field { width: parent.width; contextMenu: valueMenu; label: "Семейство"; value: content.presenter.familyText }
            }

            Section {
                title: "Процесс"
                width: column.width

                Field {
                    objectName: "pathField"
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Путь"
                    value: content.presenter.pathText
                    mono: true
                    multiline: true
                }
                Field {
                    objectName: "servicesField"
                    visible: content.presenter.hasServices
                    width: parent.width
                    contextMenu: valueMenu
                    label: content.presenter.servicesLabel
                    value: content.presenter.servicesText
                    multiline: true
                }
                Field {
                    objectName: "portsCountField"
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Портов у процесса"
                    value: content.presenter.portsCount
                }
            }

            Section {
                objectName: "otherPortsSection"
                visible: content.presenter.showOtherPorts
                title: "Другие порты этого процесса"
                width: column.width

                Flow {
                    width: parent.width
                    spacing: 6

                    Repeater {
                        model: content.presenter.chips

                        delegate: Rectangle {
                            required property string modelData
                            objectName: "portChip"
                            width: chipText.implicitWidth + 16
                            height: 24
                            radius: 7
                            color: Theme.surfaceContainerLowest
                            border.width: 1
                            border.color: Theme.hairline

                            Text {
                                id: chipText
                                anchors.centerIn: parent
                                text: parent.modelData
                                textFormat: Text.PlainText
                                color: Theme.softText
                                font.family: Theme.monoFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }

            Column {
                width: column.width
                spacing: 8

                ActionButton {
                    objectName: "copyButton"
                    width: parent.width
                    icon: "copy_all"
                    label: "Копировать сведения"
                    onPressed: content.presenter.copySummary()
                }
                ActionButton {
                    objectName: "revealButton"
                    width: parent.width
                    icon: "folder_open"
                    label: "Показать файл в проводнике"
                    actionEnabled: content.presenter.canReveal
                    onPressed: content.presenter.revealInFileManager()
                }
                ActionButton {
                    objectName: "terminateButton"
                    width: parent.width
                    icon: "stop_circle"
                    label: "Завершить процесс"
                    danger: true
                    actionEnabled: content.presenter.canTerminate
                    onPressed: content.terminateRequested()
                }
            }
        }
    }

    // One context menu for every value: Qt Quick's text items bring none.
    Menu {
        id: valueMenu

        property TextEdit target: null

        function openFor(item, x, y) {
            target = item
            popup(item, x, y)
        }

        MenuItem {
            text: "Копировать"
            enabled: valueMenu.target !== null && valueMenu.target.selectedText.length > 0
            onTriggered: valueMenu.target.copy()
        }
        MenuItem {
            text: "Выделить всё"
            onTriggered: valueMenu.target.selectAll()
        }
    }
}
