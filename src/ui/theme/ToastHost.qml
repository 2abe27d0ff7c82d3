// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// Transient notifications floating above the bottom edge of its area. Each
// shows for 4 s; a new one replaces the one on screen.
Item {
    id: host

    readonly property string text: label.text
    readonly property bool showing: toast.shown

    function show(message) {
        label.text = message
        toast.shown = true
        hideTimer.restart()
    }

    Rectangle {
        id: toast
        objectName: "toast"

        property bool shown: false

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: shown ? 24 : 12
        width: Math.min(label.implicitWidth + 40, host.width - 48)
        height: label.implicitHeight + 24
        radius: Theme.toastRadius
        color: Theme.toastFill
        border.width: 1
        border.color: Theme.hairline
        opacity: shown ? 1 : 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: 180 } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        Text {
            id: label
            objectName: "toastText"
            anchors.centerIn: parent
            width: parent.width - 40
            textFormat: Text.PlainText
            color: Theme.lightText
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: toast.shown = false
    }
}
