// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A small rounded tag with coloured text, left in its cell and centred
// vertically. `subtle` tints it more faintly.
Item {
    id: badge

    property string text
    property color color: Theme.accentViolet
    property bool subtle: false
    // The label, to tell whether it is cut off.
    readonly property alias textItem: label

    implicitHeight: 22

    Rectangle {
        id: box
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(label.implicitWidth + 16, badge.width)
        height: 22
        radius: 7
        color: ThemeMath.at(badge.color, badge.subtle ? 0.08 : 0.16)
        border.width: 1
        border.color: ThemeMath.at(badge.color, badge.subtle ? 0.30 : 0.45)

        Text {
            id: label
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            text: badge.text
            textFormat: Text.PlainText
            color: badge.color
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
