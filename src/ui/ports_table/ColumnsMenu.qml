// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQml.Models
import VeskTavrel

// The columns a person can hide or show, ticked while shown. The port and the
// process always show: a row without them says nothing.
Menu {
    id: menu
    objectName: "columnsMenu"

    required property PortsController controller
    required property var labels

    topPadding: 6
    bottomPadding: 6
    background: Rectangle {
        implicitWidth: 220
        color: Theme.surfaceContainerHigh
        radius: 12
        border.width: 1
        border.color: Theme.hairline
    }

    Instantiator {
        // Protocol, local and remote address, state, pid, received, sent, rate.
        model: [0, 2, 3, 4, 5, 7, 8, 9]
        onObjectAdded: (index, item) => menu.insertItem(index, item)
        onObjectRemoved: (index, item) => menu.removeItem(item)
        RowMenuItem {
            required property int modelData
            objectName: "showColumn" + modelData
            readonly property bool shown: menu.controller.hiddenColumns.indexOf(modelData) < 0
            text: menu.labels[modelData]
            leftPadding: 40
            onTriggered: menu.controller.setColumnHidden(modelData, shown)

            MaterialIcon {
                objectName: "shownMark"
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                name: "check"
                size: 18
                color: Theme.brightLilac
                visible: parent.shown
            }
        }
    }
}
