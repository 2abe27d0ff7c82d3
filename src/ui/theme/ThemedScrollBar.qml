// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The theme's scroll bar: 8 px in every state, a rounded violet thumb that is
// brighter only while the pointer is over it.
ScrollBar {
    id: bar

    policy: ScrollBar.AsNeeded
    minimumSize: 0.06
    padding: 0
    implicitWidth: orientation === Qt.Vertical ? Theme.scrollBarThickness : 0
    implicitHeight: orientation === Qt.Horizontal ? Theme.scrollBarThickness : 0
    hoverEnabled: true

    contentItem: Rectangle {
        objectName: "scrollThumb"
        implicitWidth: Theme.scrollBarThickness
        implicitHeight: Theme.scrollBarThickness
        radius: Theme.scrollThumbRadius
        color: ThemeMath.thumbColor(bar.hovered, bar.pressed)
        opacity: bar.size < 1.0 ? 1 : 0
    }

    background: Item {
        implicitWidth: Theme.scrollBarThickness
        implicitHeight: Theme.scrollBarThickness
    }
}
