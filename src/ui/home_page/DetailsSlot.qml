// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The right side of the main area: the details panel while an entry is
// selected. Opening and closing run 240 ms: the panel is shown at its natural
// width times the progress, clipped from its left edge, and faded by the same
// progress, so the table beside it narrows and widens at the same pace. A
// change from one selected entry to another runs no transition here.
Item {
    id: slot

    required property PortsController controller
    required property Selection selection

    property real progress: controller.hasSelection ? 1 : 0
    Behavior on progress { NumberAnimation { duration: 240; easing.type: Easing.Linear } }

    readonly property real naturalWidth: panelLoader.item ? panelLoader.item.implicitWidth : 0

    implicitWidth: naturalWidth * progress
    clip: true

    Loader {
        id: panelLoader
        // Kept while the closing transition runs, so the panel narrows and
        // fades out instead of vanishing.
        active: slot.controller.hasSelection || slot.progress > 0
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        width: slot.naturalWidth
        height: slot.height
        opacity: slot.progress

        sourceComponent: DetailsPanel {
            controller: slot.controller
            selection: slot.selection
        }
    }
}
