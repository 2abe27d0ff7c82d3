// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The table of sockets: the header row that sorts, a divider, then the rows or
// the empty state. The list model applies each notification of the controller
// as a diff by socket (rows inserted, removed and moved where they stand), so
// unchanged rows keep their delegates, and the view keeps its place: the list
// lays rows that come or go before its first row in view out above it, so that
// row stays where it was, and a list scrolled to its top stays at its top.
//
// The table takes the keyboard focus by Tab or a click: ↑/↓, PgUp/PgDn,
// Home/End select a row as a click does and keep it in view, Enter opens or
// closes the details panel. A right-click selects the row and opens its menu;
// the menu's copy actions and its process filter work here, ending the
// process and closing the connection ask the page (they need its confirmation).
Item {
    id: table
    objectName: "portsTable"

    required property PortsController controller

    // The page's flows for the selected entry.
    signal notificationRequested(string text)
    signal terminateRequested()
    signal closeConnectionRequested()

    // The row the keyboard moves from: the selected row, else the last one
    // selected or clicked.
    property int keyboardRow: -1
    // The ring shows only while the keyboard drives the table: a click marks nothing.
    property bool keyboardDriven: false
    property bool focusByPointer: false
    readonly property int rowHeight: 46

    PortsListModel {
        id: rows
        controller: table.controller
        onSelectedRowChanged: {
            if (selectedRow >= 0)
                table.keyboardRow = selectedRow
        }
    }

    RowActions {
        id: actions
        controller: table.controller
        onNotificationRequested: (text) => table.notificationRequested(text)
    }

    // --- keyboard ---------------------------------------------------------

    function showRow(row) {
        if (row < 0)
            return
        rows.selectRow(row)
        table.keyboardRow = row
        list.positionViewAtIndex(row, ListView.Contain)
    }

    function handleKey(event) {
        const current = rows.selectedRow >= 0 ? rows.selectedRow : Math.min(table.keyboardRow, rows.count - 1)
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
                return
            event.accepted = true
            table.keyboardDriven = true
            if (table.controller.hasSelection)
                table.controller.clearSelection()
            else
                table.showRow(Math.max(0, current))
            return
        }
        if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
            return
        const page = Math.max(1, Math.floor(list.height / table.rowHeight) - 1)
        const target = rows.rowAfterKey(event.key, current, page)
        if (target < 0)
            return
        event.accepted = true
        table.keyboardDriven = true
        table.showRow(target)
    }

    // --- the row's menu ---------------------------------------------------

    function focusByClick() {
        table.keyboardDriven = false
        table.focusByPointer = true
        list.forceActiveFocus(Qt.MouseFocusReason)
        table.focusByPointer = false
    }

    function openMenu(slot, x, y) {
        rows.selectRow(slot.index)
        table.keyboardRow = slot.index
        table.focusByClick()
        rowMenu.popup(slot, x, y)
    }

    HeaderRow {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 42
        controller: table.controller
    }

    Divider {
        id: divider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
    }

    ListView {
        id: list
        objectName: "portsList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        visible: rows.count > 0
        clip: true
        model: rows
        boundsBehavior: Flickable.StopAtBounds
        // Rows outside the viewport cost nothing; a row scrolled back in is
        // built anew and plays its entrance.
        reuseItems: false
        // The keys are the table's own; the list's current item is not used.
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        activeFocusOnTab: true
        ScrollBar.vertical: ThemedScrollBar {}

        Keys.onPressed: (event) => table.handleKey(event)
        onActiveFocusChanged: {
            if (activeFocus)
                table.keyboardDriven = !table.focusByPointer
        }

        readonly property var columnWidths: TableColumns.rowWidths(width - 40)

        delegate: PortRow {
            id: rowSlot
            width: ListView.view.width
            columnWidths: ListView.view.columnWidths
            // A new socket's row enters once the rows it displaces have moved.
            entranceWait: newSince > 0 ? ListView.view.closeWait : 0
            keyboardFocus: ListView.view.activeFocus && table.keyboardDriven && index === table.keyboardRow
            onPressed: {
                table.keyboardRow = index
                table.focusByClick()
            }
            onTapped: rows.tapRow(index)
            onDoubleTapped: rows.selectRow(index)
            onMenuRequested: (x, y) => table.openMenu(rowSlot, x, y)
        }

        // A closed socket's row turns red and fades out in its place before
        // it goes. Meanwhile the other rows wait (closeWait), then take their
        // new places, and the rows of new sockets enter after them; without
        // closed rows everything moves at once. Rows that leave for another
        // reason (a refresh moved them out of the filter) go at once.
        readonly property int closeWait: rows.closedRows > 0 ? 700 : 0

        remove: Transition {
            id: removal
            NumberAnimation {
                property: "closeFade"
                from: 0
                to: 1
                duration: removal.ViewTransition.item && removal.ViewTransition.item.closing ? 1000 : 0
                easing.type: Easing.Linear
            }
        }
        removeDisplaced: Transition {
            SequentialAnimation {
                PauseAnimation { duration: list.closeWait }
                NumberAnimation { property: "y"; duration: 300; easing.type: Easing.OutCubic }
            }
        }
        addDisplaced: Transition {
            SequentialAnimation {
                PauseAnimation { duration: list.closeWait }
                NumberAnimation { property: "y"; duration: 300; easing.type: Easing.OutCubic }
            }
        }
        moveDisplaced: Transition {
            SequentialAnimation {
                PauseAnimation { duration: list.closeWait }
                NumberAnimation { property: "y"; duration: 300; easing.type: Easing.OutCubic }
            }
        }
        move: Transition {
            SequentialAnimation {
                PauseAnimation { duration: list.closeWait }
                NumberAnimation { property: "y"; duration: 300; easing.type: Easing.OutCubic }
            }
        }
    }

    // The keyboard's ring when the table has the focus but no row yet.
    Rectangle {
        objectName: "tableFocusRing"
        anchors.fill: list
        anchors.margins: 2
        radius: 12
        color: "transparent"
        border.width: 2
        border.color: Theme.accentViolet
        visible: list.activeFocus && table.keyboardDriven
                 && (table.keyboardRow < 0 || table.keyboardRow >= rows.count)
    }

    // Built each time it takes the place of the rows, so its entrance plays then.
    Loader {
        objectName: "emptyStateLoader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        active: rows.count === 0
        sourceComponent: EmptyState {
            objectName: "emptyState"
        }
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"

        // The focus coming back from the menu, opened by a click, is no
        // keyboard's: the ring stays off.
        onAboutToHide: table.focusByPointer = !table.keyboardDriven
        onClosed: table.focusByPointer = false

        // As wide as its widest caption: the captions are never cut.
        width: {
            let widest = 0
            for (let i = 0; i < count; ++i) {
                const entry = itemAt(i)
                if (entry && entry.visible)
                    widest = Math.max(widest, entry.implicitWidth)
            }
            return Math.max(implicitWidth, widest + leftPadding + rightPadding)
        }

        MenuItem {
            objectName: "copyLocalAddress"
            text: "Копировать локальный адрес"
            onTriggered: actions.copy(RowActions.CopyLocalAddress)
        }
        MenuItem {
            objectName: "copyRemoteAddress"
            text: "Копировать удалённый адрес"
            enabled: actions.canCopyRemoteAddress
            onTriggered: actions.copy(RowActions.CopyRemoteAddress)
        }
        MenuItem {
            objectName: "copyPid"
            text: "Копировать PID"
            onTriggered: actions.copy(RowActions.CopyPid)
        }
        MenuItem {
            objectName: "copyPath"
            text: "Копировать путь"
            enabled: actions.canCopyPath
            onTriggered: actions.copy(RowActions.CopyPath)
        }
        MenuItem {
            objectName: "copyRow"
            text: "Копировать строку"
            onTriggered: actions.copy(RowActions.CopyRow)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "closeConnection"
            text: "Разорвать соединение…"
            // Only a TCP socket with a remote end is a connection to close.
            visible: actions.offersCloseConnection
            height: visible ? implicitHeight : 0
            enabled: actions.canCloseConnection
            onTriggered: table.closeConnectionRequested()
        }
        MenuItem {
            objectName: "onlyThisProcess"
            text: "Только этот процесс"
            enabled: actions.hasEntry
            onTriggered: table.controller.setProcessFilter(actions.pid, actions.processName)
        }
        MenuItem {
            objectName: "terminateProcess"
            text: "Завершить процесс…"
            enabled: actions.canTerminate
            onTriggered: table.terminateRequested()
        }
    }
}
