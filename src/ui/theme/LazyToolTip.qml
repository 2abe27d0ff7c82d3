// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The theme's tooltip over the item it is declared in, made the first time it
// is to show and kept from then on: a window has many items that may show one
// and a person rests the pointer on few, so the rest cost the first frame nothing.
Loader {
    id: tip

    property bool shown: false
    property string text
    property string tipName

    active: false
    onShownChanged: if (shown) active = true

    sourceComponent: ThemedToolTip {
        objectName: tip.tipName
        parent: tip.parent
        visible: tip.shown
        text: tip.text
    }
}
