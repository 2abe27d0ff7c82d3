// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The last cell of a row: the process glyph, then the name with the hosted
// services under it when there are any.
Item {
    id: cell

    property string processName
    property string servicesText
    property bool hasServices: false
    property bool isSystemProcess: false
    // The two lines, to tell whether they are cut off.
    readonly property alias nameText: nameLine
    readonly property alias servicesLine: servicesLine

    MaterialIcon {
        id: glyph
        objectName: "processGlyph"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        name: cell.isSystemProcess ? "settings_suggest" : "apps"
        size: 18
        color: Theme.mutedText
    }

    Column {
        anchors.left: glyph.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        Text {
            id: nameLine
            objectName: "processName"
            width: parent.width
            text: cell.processName
            textFormat: Text.PlainText
            color: Theme.lightText
            font.family: Theme.fontFamily
            font.pixelSize: 13
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            id: servicesLine
            objectName: "servicesText"
            visible: cell.hasServices
            width: parent.width
            text: cell.servicesText
            textFormat: Text.PlainText
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
