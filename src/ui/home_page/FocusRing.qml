// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The keyboard focus mark that every control of the window shares: an
// outline in the accent just outside the control. Shown only while the
// control has the focus from the keyboard, so a click marks nothing.
Rectangle {
    id: ring
    objectName: "focusRing"

    // The item the ring goes around: the control itself or its visible box.
    property Item target: parent
    property bool shown: false

    x: target ? target.x - (target === parent ? target.x : 0) - 3 : 0
    y: target ? target.y - (target === parent ? target.y : 0) - 3 : 0
    width: target ? target.width + 6 : 0
    height: target ? target.height + 6 : 0
    z: 100
    visible: shown
    color: "transparent"
    radius: 12
    border.width: 2
    border.color: Theme.accentViolet
    antialiasing: true
}
