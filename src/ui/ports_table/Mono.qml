// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// One line of fixed-pitch text, cut with an ellipsis.
Text {
    color: Theme.softText
    font.family: Theme.monoFamily
    font.pixelSize: 13
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    wrapMode: Text.NoWrap
    verticalAlignment: Text.AlignVCenter
}
