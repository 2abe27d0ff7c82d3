// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// One glyph of the icon font, named by its ligature ("lan", "refresh", …).
Text {
    property alias name: icon.text
    property real size: 18

    id: icon
    font.family: Theme.iconFamily
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
