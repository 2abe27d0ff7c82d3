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

        delegate: Item {
            id: slot
            objectName: "rowSlot"

            required property int index
            required property string rowKey
            required property int entranceDelay
            required property string protocolLabel
            required property bool isUdp
            required property int localPort
            required property string localAddress
            required property string remoteEndpoint
            required property string stateLabel
            required property color stateColor
            required property real pid
            required property string processName
            required property string servicesText
            required property bool hasServices
            required property bool isSystemProcess
            required property bool isSelected

            width: ListView.view.width
            height: 46

            // A new key makes this a new row: the loader builds its content,
            // entrance and hover flag afresh. An unchanged key (an ordinary
            // refresh) only updates the content in place. The key set while the
            // delegate is being created is its first, not a change.
            property string builtKey
            Component.onCompleted: builtKey = rowKey
            onRowKeyChanged: {
                if (builtKey === "" || rowKey === builtKey)
                    return
                builtKey = rowKey
                content.active = false
                content.active = true
            }

            Loader {
                id: content
                anchors.fill: parent
                sourceComponent: FadeSlideIn {
                    objectName: "rowEntrance"
                    delay: slot.entranceDelay
                    duration: 320
                    rise: 10

                    PortRow {
                        anchors.fill: parent
                        protocolLabel: slot.protocolLabel
                        isUdp: slot.isUdp
                        localPort: slot.localPort
                        localAddress: slot.localAddress
                        remoteEndpoint: slot.remoteEndpoint
                        stateLabel: slot.stateLabel
                        stateColor: slot.stateColor
                        pid: slot.pid
                        processName: slot.processName
                        servicesText: slot.servicesText
                        hasServices: slot.hasServices
                        isSystemProcess: slot.isSystemProcess
                        isSelected: slot.isSelected
                        onTapped: rows.tapRow(slot.index)
                    }
                }
            }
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
