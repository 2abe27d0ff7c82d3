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
// closes the details panel. A right-click selects the row and opens its menu,
// whose every action is the page's Selection's (ending the process and
// closing the connection ask the page's confirmation through it).
Item {
    id: table
    objectName: "portsTable"

    required property PortsController controller
    // What the row menu does to the selected row.
    required property Selection selection

    // The ring shows only while the keyboard drives the table: a click marks nothing.
    property bool keyboardDriven: false
    property bool focusByPointer: false
    readonly property int rowHeight: 46

    // The model also keeps the keyboard's place: the selected row, else the
    // row last clicked, carried by its socket, or the gap its row left.
    PortsListModel {
        id: rows
        controller: table.controller
    }

    // --- keyboard ---------------------------------------------------------

    function showRow(row) {
        if (row < 0)
            return
        rows.selectRow(row)
        rows.setKeyboardRow(row)
        list.positionViewAtIndex(row, ListView.Contain)
    }

    function handleKey(event) {
        const page = Math.max(1, Math.floor(list.height / table.rowHeight) - 1)
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
                return
            event.accepted = true
            table.keyboardDriven = true
            if (table.controller.hasSelection)
                table.controller.clearSelection()
            else
                table.showRow(rows.rowForKey(Qt.Key_Return, page))
            return
        }
        if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
            return
        const target = rows.rowForKey(event.key, page)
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
        rows.setKeyboardRow(slot.index)
        table.focusByClick()
        if (!table.rowMenu)
            table.rowMenu = rowMenuComponent.createObject(table)
        table.rowMenu.popup(slot, x, y)
    }

    // Made on the first right-click: a person may never open it, and its items
    // would cost the window's first frame.
    property Menu rowMenu: null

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

        readonly property var columnWidths: TableColumns.rowWidths(width - 40, table.controller.hiddenColumns)

        delegate: PortRow {
            id: rowSlot
            width: ListView.view.width
            columnWidths: ListView.view.columnWidths
            keyboardFocus: ListView.view.activeFocus && table.keyboardDriven && rowSlot.index === rows.keyboardRow
            onPressed: {
                rows.setKeyboardRow(rowSlot.index)
                table.focusByClick()
            }
            onTapped: rows.tapRow(rowSlot.index)
            onDoubleTapped: rows.selectRow(rowSlot.index)
            onMenuRequested: (x, y) => table.openMenu(rowSlot, x, y)
        }

        // No add, remove, move or displaced transitions: the view draws the
        // model's rows and nothing else. A view transition keeps a removed
        // delegate drawn until its animation reports the end, and one cut
        // short by the next change (a search keystroke) never reports it: the
        // row stayed drawn over the list for good. A closed socket's row fades
        // in its delegate while the model keeps it; entrances play in the
        // delegate too.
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
                 && rows.keyboardRow < 0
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

    Component {
        id: rowMenuComponent

    Menu {
        id: rowMenu
        objectName: "rowMenu"

        // The window's look: a rounded dark box with a hairline border.
        topPadding: 6
        bottomPadding: 6
        background: Rectangle {
            objectName: "rowMenuBackground"
            implicitWidth: 200
            color: Theme.surfaceContainerHigh
            radius: 12
            border.width: 1
            border.color: Theme.hairline
        }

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

        RowMenuItem {
            objectName: "copyLocalAddress"
            text: "Копировать локальный адрес"
            onTriggered: table.selection.copy(Selection.CopyLocalAddress)
        }
        RowMenuItem {
            objectName: "copyRemoteAddress"
            text: "Копировать удалённый адрес"
            enabled: table.selection.canCopyRemoteAddress
            onTriggered: table.selection.copy(Selection.CopyRemoteAddress)
        }
        RowMenuItem {
            objectName: "copyPid"
            text: "Копировать PID"
            onTriggered: table.selection.copy(Selection.CopyPid)
        }
        RowMenuItem {
            objectName: "copyPath"
            text: "Копировать путь"
            enabled: table.selection.canCopyPath
            onTriggered: table.selection.copy(Selection.CopyPath)
        }
        RowMenuItem {
            objectName: "copyRow"
            text: "Копировать строку"
            onTriggered: table.selection.copy(Selection.CopyRow)
        }
        MenuSeparator {
            topPadding: 4
            bottomPadding: 4
            contentItem: Rectangle {
                implicitHeight: 1
                color: Theme.hairline
            }
        }
        RowMenuItem {
            objectName: "closeConnection"
            text: "Разорвать соединение…"
            // Only a TCP socket with a remote end is a connection to close.
            visible: table.selection.offersCloseConnection
            height: visible ? implicitHeight : 0
            enabled: table.selection.canCloseConnection
            onTriggered: table.selection.requestCloseConnection()
        }
        RowMenuItem {
            objectName: "onlyThisProcess"
            text: "Только этот процесс"
            enabled: table.selection.hasEntry
            onTriggered: table.selection.showOnlyItsProcess()
        }
        RowMenuItem {
            objectName: "portHistory"
            text: "История порта"
            enabled: table.selection.hasEntry
            onTriggered: table.selection.showPortHistory()
        }
        RowMenuItem {
            objectName: "processHistory"
            text: "История процесса"
            enabled: table.selection.hasEntry
            onTriggered: table.selection.showProcessHistory()
        }
        RowMenuItem {
            objectName: "terminateProcess"
            text: "Завершить процесс…"
            enabled: table.selection.canTerminate
            onTriggered: table.selection.requestTerminate()
        }
    }
    }
}
