// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A titled box: the title in capitals above a hairline-bordered box that holds
// its children one under the other.
Column {
    id: section

    property string title
    default property alias content: box.data

    spacing: 8

    Text {
        text: section.title.toUpperCase()
        textFormat: Text.PlainText
        color: Theme.accentViolet
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 1.1
    }

    Rectangle {
        width: section.width
        height: box.implicitHeight + 28
        radius: 12
        color: ThemeMath.at(Theme.surfaceContainerHigh, 0.45)
        border.width: 1
        border.color: Theme.hairline

        Column {
            id: box
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 12
        }
    }
}
