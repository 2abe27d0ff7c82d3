// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls

// One context menu for every value of the panel: Qt Quick's text items bring
// none. A field opens it for its text with openFor().
Menu {
    id: valueMenu

    property TextEdit target: null

    function openFor(item, x, y) {
        target = item
        popup(item, x, y)
    }

    MenuItem {
        text: "Копировать"
        enabled: valueMenu.target !== null && valueMenu.target.selectedText.length > 0
        onTriggered: valueMenu.target.copy()
    }
    MenuItem {
        text: "Выделить всё"
        onTriggered: valueMenu.target.selectAll()
    }
}
