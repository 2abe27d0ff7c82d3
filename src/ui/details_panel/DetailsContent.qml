// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The panel's content: the header with the process and the close button
// pinned at the top, the actions pinned at the bottom, and between them the
// sections "Сокет", "Процесс" and the other ports of the process, scrolling
// when the window is too low for them. Tab goes through the close button,
// the values and the enabled actions in that order.
Item {
    id: content

    required property DetailsPresenter presenter

    signal closeRequested()
    signal terminateRequested()
    signal closeConnectionRequested()

    // Header: the process tile, name, pid and the mark of a socket or process
    // that is gone, and the close button.
    Item {
        id: header
        objectName: "panelHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.leftMargin: 20
        anchors.rightMargin: 20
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

            Row {
                width: parent.width
                spacing: 8

                Text {
                    id: pidLine
                    objectName: "panelPid"
                    anchors.verticalCenter: parent.verticalCenter
                    text: content.presenter.pidText
                    textFormat: Text.PlainText
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }

                // "Сокет закрыт" in orange, "Процесс завершён" in red.
                Rectangle {
                    id: presenceMark
                    objectName: "presenceMark"
                    readonly property color tone: content.presenter.processGone ? Theme.dangerRed : Theme.orange
                    readonly property string text: content.presenter.presenceMark
                    visible: text.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(markText.implicitWidth + 14, parent.width - pidLine.width - parent.spacing)
                    height: 18
                    radius: 9
                    color: ThemeMath.at(tone, 0.16)
                    border.width: 1
                    border.color: ThemeMath.at(tone, 0.5)

                    Text {
                        id: markText
                        anchors.fill: parent
                        anchors.leftMargin: 7
                        anchors.rightMargin: 7
                        text: presenceMark.text
                        textFormat: Text.PlainText
                        color: presenceMark.tone
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }

                    HoverHandler { id: markHover }

                    ThemedToolTip {
                        objectName: "presenceToolTip"
                        visible: markHover.hovered
                        text: content.presenter.presenceHint
                    }
                }
            }
        }

        Item {
            id: closeButton
            objectName: "closeButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            activeFocusOnTab: true
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    event.accepted = true
                    content.closeRequested()
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: closeMouse.containsMouse || closeButton.activeFocus
                       ? ThemeMath.at(Theme.surfaceContainerHighest, 0.9)
                       : ThemeMath.at(Theme.surfaceContainerHighest, 0)
                border.width: closeButton.activeFocus ? 2 : 0
                border.color: Theme.accentViolet
                Behavior on color { ColorAnimation { duration: 150 } }
            }

            MaterialIcon {
                anchors.centerIn: parent
                name: "close"
                size: 20
                color: closeMouse.containsMouse || closeButton.activeFocus ? Theme.lightText : Theme.softText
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
                visible: closeMouse.containsMouse || closeButton.activeFocus
                text: "Закрыть панель"
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "detailsScroller"
        anchors.top: header.bottom
        anchors.topMargin: 14
        anchors.bottom: actionBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: width
        contentHeight: column.implicitHeight + 12
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ThemedScrollBar {}

        // Brings a value that Tab reached into view.
        function reveal(item) {
            const top = item.mapToItem(column, 0, 0).y + column.y
            const bottom = top + item.height
            // Room for the focus ring around it as well.
            const margin = 12
            if (top - margin < contentY)
                contentY = Math.max(0, top - margin)
            else if (bottom + margin > contentY + height)
                contentY = Math.min(contentHeight - height, bottom + margin - height)
        }

        Column {
            id: column
            x: 20
            y: 4
            width: scroller.width - 40
            spacing: 18

            Section {
                title: "Сокет"
                width: column.width

                Field { width: parent.width; contextMenu: valueMenu; label: "Протокол"; value: content.presenter.protocolLabel }
                Field { width: parent.width; contextMenu: valueMenu; label: "Локальный адрес"; value: content.presenter.localEndpoint }
                Field {
                    objectName: "localPortNameField"
                    visible: content.presenter.localPortName.length > 0
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Служба порта"
                    value: content.presenter.localPortName
                }
                Field { width: parent.width; contextMenu: valueMenu; label: "Удалённый адрес"; value: content.presenter.remoteEndpoint }
                Field {
                    objectName: "remotePortNameField"
                    visible: content.presenter.remotePortName.length > 0
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Служба удалённого порта"
                    value: content.presenter.remotePortName
                }
                Field { width: parent.width; contextMenu: valueMenu; label: "Состояние"; value: content.presenter.stateLabel }
                Field { width: parent.width; contextMenu: valueMenu; label: "Семейство"; value: content.presenter.familyText }
            }

            Section {
                title: "Процесс"
                width: column.width

                // Sockets without a visible owner have no process to describe.
                Field {
                    objectName: "ownerField"
                    visible: !content.presenter.ownerKnown
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Владелец"
                    value: content.presenter.ownerNote
                    multiline: true
                }
                Field {
                    objectName: "pathField"
                    visible: content.presenter.ownerKnown
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Путь"
                    value: content.presenter.pathText
                    note: content.presenter.pathNote
                    mono: true
                    multiline: true
                }
                Field {
                    objectName: "commandLineField"
                    visible: content.presenter.ownerKnown
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Командная строка"
                    value: content.presenter.commandLine
                    mono: true
                    multiline: true
                }
                Field {
                    visible: content.presenter.ownerKnown
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Пользователь"
                    value: content.presenter.user
                }
                Field {
                    visible: content.presenter.ownerKnown
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Запущен"
                    value: content.presenter.startedText
                }
                Field {
                    visible: content.presenter.ownerKnown
                    width: parent.width
                    contextMenu: valueMenu
                    label: "Родительский процесс"
                    value: content.presenter.parentText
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
                    visible: content.presenter.ownerKnown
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
        }
    }

    Connections {
        target: content.Window.window
        function onActiveFocusItemChanged() {
            const focused = content.Window.activeFocusItem
            for (let item = focused; item; item = item.parent) {
                if (item === column) {
                    scroller.reveal(focused)
                    return
                }
            }
        }
    }

    // The actions, always in view: pinned to the panel's bottom edge. Where
    // the panel is low they pair up, two to a line with short captions, so that
    // the sections keep room to be read.
    Item {
        id: actionBar
        objectName: "actionBar"

        readonly property bool compact: content.height < 600
        readonly property real buttonWidth: compact ? (actions.width - actions.columnSpacing) / 2 : actions.width

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: actions.implicitHeight + 28

        Divider {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
        }

        Grid {
            id: actions
            x: 20
            y: 14
            width: parent.width - 40
            columns: actionBar.compact ? 2 : 1
            columnSpacing: 8
            rowSpacing: actionBar.compact ? 8 : 6

            ActionButton {
                objectName: "copyButton"
                width: actionBar.buttonWidth
                compact: actionBar.compact
                icon: "copy_all"
                label: "Копировать сведения"
                shortLabel: "Копировать"
                onPressed: content.presenter.copySummary()
            }
            ActionButton {
                objectName: "revealButton"
                width: actionBar.buttonWidth
                compact: actionBar.compact
                icon: "folder_open"
                label: content.presenter.revealLabel
                shortLabel: "Показать файл"
                actionEnabled: content.presenter.canReveal
                toolTip: content.presenter.revealHint
                onPressed: content.presenter.revealInFileManager()
            }
            ActionButton {
                objectName: "closeConnectionButton"
                width: actionBar.buttonWidth
                compact: actionBar.compact
                icon: "link_off"
                label: "Разорвать соединение"
                shortLabel: "Разорвать"
                danger: true
                actionEnabled: content.presenter.canCloseConnection
                toolTip: content.presenter.closeConnectionHint
                onPressed: content.closeConnectionRequested()
            }
            ActionButton {
                objectName: "terminateButton"
                width: actionBar.buttonWidth
                compact: actionBar.compact
                icon: "stop_circle"
                label: "Завершить процесс"
                shortLabel: "Завершить"
                danger: true
                actionEnabled: content.presenter.canTerminate
                toolTip: content.presenter.terminateHint
                onPressed: content.terminateRequested()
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
