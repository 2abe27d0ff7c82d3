// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The table of sockets: the header row that sorts, a divider, then the rows or
// the empty state. It keeps nothing of its own; the list model applies each
// notification of the controller as a diff, so unchanged rows keep their
// delegates and the scroll position survives refreshes.
Item {
    id: table
    objectName: "portsTable"

    required property PortsController controller

    PortsListModel {
        id: rows
        controller: table.controller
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
        ScrollBar.vertical: ThemedScrollBar {}

        delegate: PortRow {
            width: ListView.view.width
            onTapped: rows.tapRow(index)
        }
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
}
