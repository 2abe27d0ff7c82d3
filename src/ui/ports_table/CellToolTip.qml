// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The whole text of a cell that is cut off, in the theme's tooltip over the
// cell while the pointer rests on it. Built only then, so the many rows cost
// no popup.
Loader {
    id: tip
    objectName: "cellToolTip"

    // The cell's text item.
    required property Text cell
    property bool pointerOver: false

    active: pointerOver && cell !== null && cell.truncated && cell.visible
    sourceComponent: ThemedToolTip {
        parent: tip.cell
        visible: true
        text: tip.cell.text
    }
}
