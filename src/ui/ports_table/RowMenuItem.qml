// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// An item of a row's menu in the window's look: the body font at the
// window's text size, a violet highlight under the pointer or the keys, muted
// text while disabled.
MenuItem {
    id: entry

    leftPadding: 14
    rightPadding: 18
    topPadding: 0
    bottomPadding: 0
    implicitHeight: 34
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    readonly property bool lit: highlighted && enabled

    contentItem: Text {
        text: entry.text
        font: entry.font
        textFormat: Text.PlainText
        color: !entry.enabled ? Theme.mutedText : entry.lit ? Theme.brightLilac : Theme.lightText
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        implicitHeight: 34
        Rectangle {
            objectName: "menuHighlight"
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            radius: 8
            color: ThemeMath.at(Theme.deepViolet, entry.lit ? 0.30 : 0)
            border.width: 1
            border.color: ThemeMath.at(Theme.accentViolet, entry.lit ? 0.60 : 0)
            Behavior on color { ColorAnimation { duration: 120 } }
        }
    }
}
