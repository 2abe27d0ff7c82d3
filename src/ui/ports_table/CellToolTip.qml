// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The whole text of a cell that is cut off, in the theme's tooltip while the
// pointer rests on the cell. Built only then, so the many rows cost no popup.
Loader {
    id: tip
    objectName: "cellToolTip"

    // The cell's text item.
    required property Text cell
    property bool pointerOver: false

    x: cell ? cell.mapToItem(parent, 0, 0).x : 0
    y: cell ? cell.mapToItem(parent, 0, 0).y : 0
    width: cell ? cell.width : 0
    height: cell ? cell.height : 0

    active: pointerOver && cell !== null && cell.truncated && cell.visible
    sourceComponent: ThemedToolTip {
        visible: true
        text: tip.cell.text
    }
}
