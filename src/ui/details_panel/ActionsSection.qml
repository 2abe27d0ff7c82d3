// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The panel's actions on the selected socket, each bound to the page's
// Selection: copy, reveal, close the connection, end the process. Pinned to
// the panel's bottom edge; where the panel is low they pair up, two to a line
// with short captions, so that the sections keep room to be read.
Item {
    id: actionBar
    objectName: "actionBar"

    required property Selection selection
    property bool compact: false
    readonly property real buttonWidth: compact ? (actions.width - actions.columnSpacing) / 2 : actions.width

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
            onPressed: actionBar.selection.copy(Selection.CopySummary)
        }
        ActionButton {
            objectName: "revealButton"
            width: actionBar.buttonWidth
            compact: actionBar.compact
            icon: "folder_open"
            label: actionBar.selection.revealLabel
            shortLabel: "Показать файл"
            actionEnabled: actionBar.selection.canReveal
            toolTip: actionBar.selection.revealHint
            onPressed: actionBar.selection.reveal()
        }
        ActionButton {
            objectName: "portHistoryButton"
            width: actionBar.buttonWidth
            compact: actionBar.compact
            icon: "history"
            label: "История порта"
            shortLabel: "Порт"
            onPressed: actionBar.selection.showPortHistory()
        }
        ActionButton {
            objectName: "processHistoryButton"
            width: actionBar.buttonWidth
            compact: actionBar.compact
            icon: "update"
            label: "История процесса"
            shortLabel: "Процесс"
            onPressed: actionBar.selection.showProcessHistory()
        }
        ActionButton {
            objectName: "closeConnectionButton"
            width: actionBar.buttonWidth
            compact: actionBar.compact
            icon: "link_off"
            label: "Разорвать соединение"
            shortLabel: "Разорвать"
            danger: true
            actionEnabled: actionBar.selection.canCloseConnection
            toolTip: actionBar.selection.closeConnectionHint
            onPressed: actionBar.selection.requestCloseConnection()
        }
        ActionButton {
            objectName: "terminateButton"
            width: actionBar.buttonWidth
            compact: actionBar.compact
            icon: "stop_circle"
            label: "Завершить процесс"
            shortLabel: "Завершить"
            danger: true
            actionEnabled: actionBar.selection.canTerminate
            toolTip: actionBar.selection.terminateHint
            onPressed: actionBar.selection.requestTerminate()
        }
    }
}
