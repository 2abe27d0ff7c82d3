// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A label with a selectable value under it. A one-line value never wraps: it
// is clipped at the panel's edge and can still be selected and copied whole.
Column {
    id: field

    property string label
    property string value
    property bool mono: false
    property bool multiline: false
    // The panel's shared context menu for values.
    property var contextMenu: null

    spacing: 3

    Text {
        width: field.width
        text: field.label
        textFormat: Text.PlainText
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 11
        elide: Text.ElideRight
    }

    TextEdit {
        id: valueText
        objectName: "fieldValue"
        width: field.width
        height: implicitHeight
        text: field.value
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        persistentSelection: false
        wrapMode: field.multiline ? TextEdit.WrapAtWordBoundaryOrAnywhere : TextEdit.NoWrap
        clip: !field.multiline
        color: Theme.lightText
        selectionColor: ThemeMath.at(Theme.deepViolet, 0.6)
        selectedTextColor: Theme.lightText
        font.family: field.mono ? Theme.monoFamily : Theme.fontFamily
        font.pixelSize: 13

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            cursorShape: Qt.IBeamCursor
            onClicked: mouse => {
                if (field.contextMenu)
                    field.contextMenu.openFor(valueText, mouse.x, mouse.y)
            }
        }
    }
}
