// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The details of the selected socket and its process, with the actions copy,
// reveal, close the connection and terminate: the presenter gives what it
// shows, the page's Selection what its buttons do.
Item {
    id: panel
    objectName: "detailsPanel"

    required property PortsController controller
    required property Selection selection

    implicitWidth: 380
    width: 380

    DetailsPresenter {
        id: details
        controller: panel.controller
    }

    GlowShadow {
        target: frame
        tint: Theme.deepViolet
        blur: 40
        alpha: 0.22
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        color: Theme.surfaceContainerLow

        Divider {
            vertical: true
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }
    }

    // Another socket key builds the content anew, and it fades in again; the
    // same key (a refresh, another connection on the same port) updates it in
    // place. The key that arrives while the panel is created is its first.
    property string builtKey
    Component.onCompleted: builtKey = details.panelKey
    Connections {
        target: details
        function onPanelKeyChanged() {
            const first = panel.builtKey === ""
            panel.builtKey = details.panelKey
            if (first)
                return
            content.active = false
            content.active = true
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 1
        sourceComponent: FadeSlideIn {
            objectName: "panelEntrance"
            duration: 260
            rise: 0

            DetailsContent {
                anchors.fill: parent
                presenter: details
                selection: panel.selection
            }
        }
    }
}
