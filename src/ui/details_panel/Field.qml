// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A label with a selectable value under it, and an optional note under the
// value. A one-line value never wraps: it is clipped at the panel's edge and
// can still be selected and copied whole. Tab reaches the value and selects
// all of it, ready for the copy command; the focus shows as a ring.
Column {
    id: field

    property string label
    property string value
    property bool mono: false
    property bool multiline: false
    // Said of the value, in a smaller tone under it ("(файл удалён)").
    property string note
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

    // The value and its focus ring, which lies outside the value's clip.
    Item {
        width: field.width
        height: valueText.height

        TextEdit {
            id: valueText
            objectName: "fieldValue"

            // Set while the pointer is down on the value: focus that a click
            // gives is not shown as a ring and keeps the pointer's selection.
            property bool pointerFocus: false

            width: parent.width
            height: implicitHeight
            text: field.value
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            persistentSelection: false
            activeFocusOnTab: true
            // A read-only value has no caret.
            cursorDelegate: Item {}
            wrapMode: field.multiline ? TextEdit.WrapAtWordBoundaryOrAnywhere : TextEdit.NoWrap
            clip: !field.multiline
            color: Theme.lightText
            selectionColor: ThemeMath.at(Theme.deepViolet, 0.6)
            selectedTextColor: Theme.lightText
            font.family: field.mono ? Theme.monoFamily : Theme.fontFamily
            font.pixelSize: 13

            onActiveFocusChanged: {
                if (!activeFocus)
                    pointerFocus = false
                else if (!pointerFocus)
                    selectAll()
            }

            PointHandler {
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onActiveChanged: {
                    if (active)
                        valueText.pointerFocus = true
                }
            }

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

        Rectangle {
            objectName: "focusRing"
            anchors.fill: valueText
            anchors.margins: -4
            radius: 6
            color: "transparent"
            border.width: 2
            border.color: Theme.accentViolet
            visible: valueText.activeFocus && !valueText.pointerFocus
        }
    }

    Text {
        objectName: "fieldNote"
        visible: field.note.length > 0
        width: field.width
        text: field.note
        textFormat: Text.PlainText
        color: Theme.orange
        font.family: Theme.fontFamily
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
}
