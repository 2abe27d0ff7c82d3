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
        id: thumb
        objectName: "scrollThumb"

        // Bright only while the pointer is on the thumb itself, not just
        // anywhere on the bar; pressing or dragging does not brighten it. While
        // the bar holds the pointer for a drag no hover is delivered, so the
        // passive point handler follows the pointer then.
        readonly property point dragPoint: thumbPoint.point.position
        readonly property bool pointerOn: thumbPoint.active
            ? dragPoint.x >= 0 && dragPoint.y >= 0 && dragPoint.x <= width && dragPoint.y <= height
            : thumbHover.hovered

        implicitWidth: Theme.scrollBarThickness
        implicitHeight: Theme.scrollBarThickness
        radius: Theme.scrollThumbRadius
        color: ThemeMath.thumbColor(pointerOn, bar.pressed)
        opacity: bar.size < 1.0 ? 1 : 0

        HoverHandler {
            id: thumbHover
        }

        PointHandler {
            id: thumbPoint
            acceptedButtons: Qt.LeftButton
        }
    }

    background: Item {
        implicitWidth: Theme.scrollBarThickness
        implicitHeight: Theme.scrollBarThickness
    }
}
