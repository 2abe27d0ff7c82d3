// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The theme's tooltip: a dark box with a hairline border and 12 px text.
ToolTip {
    id: tip

    delay: 500
    padding: 8
    leftPadding: 10
    rightPadding: 10

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        color: Theme.lightText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.toolTipTextSize
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        color: Theme.toolTipFill
        radius: Theme.toolTipRadius
        border.width: 1
        border.color: Theme.hairline
    }
}
