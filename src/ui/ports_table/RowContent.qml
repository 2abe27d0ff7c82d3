// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// What a row draws and takes input with: its rounded box, lit while hovered
// or selected, with its glow, the keyboard's ring and the cells. The hover
// flag lives only as long as this content: a row under a new key starts
// unhovered.
Item {
    id: row
    objectName: "portRow"

    // The PortRow this belongs to (its roles, column widths and signals); an
    // Item, as a type cannot name the type that holds it.
    required property Item rowSlot

    readonly property bool hovered: mouse.containsMouse
    readonly property bool highlighted: hovered || rowSlot.isSelected

    // Whether the pointer rests on `item`: its cut-off text then shows whole
    // in a tooltip.
    function pointerOver(item) {
        if (!mouse.containsMouse)
            return false
        const p = item.mapFromItem(mouse, mouse.mouseX, mouse.mouseY)
        return p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height
    }

    // The glow fades with the box; it is built only while it shows, so the
    // many unlit rows cost no effect item.
    property real glowAlpha: rowSlot.isSelected ? 0.32 : (hovered ? 0.14 : 0)
    property real glowBlur: rowSlot.isSelected ? 22 : 12
    Behavior on glowAlpha { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    Behavior on glowBlur { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    property real portGlow: highlighted ? 1 : 0
    Behavior on portGlow { NumberAnimation { duration: 200 } }

    Loader {
        active: row.glowAlpha > 0.001
        sourceComponent: GlowShadow {
            target: box
            radius: box.radius
            tint: Theme.accentViolet
            blur: row.glowBlur
            alpha: row.glowAlpha
        }
    }

    Rectangle {
        id: box
        objectName: "rowBox"
        x: 12
        y: 3
        width: row.width - 24
        height: row.height - 6
        radius: 12
        color: row.rowSlot.isSelected ? ThemeMath.at(Theme.deepViolet, 0.22)
             : row.hovered ? ThemeMath.at(Theme.surfaceContainerHighest, 0.75)
             : ThemeMath.at(Theme.surfaceContainerHighest, 0)
        border.width: 1
        border.color: row.rowSlot.isSelected ? ThemeMath.at(Theme.accentViolet, 0.70)
                    : row.hovered ? Theme.hairline
                    : ThemeMath.at(Theme.accentViolet, 0)
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
        Behavior on border.color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }

        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.accentViolet
            visible: row.rowSlot.keyboardFocus
        }

        RowCells {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            rowSlot: row.rowSlot
            rowContent: row
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        // A closing row is no socket any more: nothing to point at.
        enabled: !row.rowSlot.closing
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onPressed: row.rowSlot.pressed()
        onClicked: (event) => {
            if (event.button === Qt.RightButton)
                row.rowSlot.menuRequested(event.x, event.y)
            else
                row.rowSlot.tapped()
        }
        // The second click of a double-click is this, not a second tap: the
        // row ends selected, never closed again.
        onDoubleClicked: (event) => {
            if (event.button === Qt.RightButton)
                row.rowSlot.menuRequested(event.x, event.y)
            else
                row.rowSlot.doubleTapped()
        }
    }
}
