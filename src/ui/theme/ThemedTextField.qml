// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The theme's filled text field: a dark fill, a rounded hairline border that
// turns accent violet while focused, and a muted 13 px hint. `dense` gives the
// compact form.
TextField {
    id: field

    property bool dense: false

    implicitHeight: dense ? 38 : 48
    leftPadding: 12
    rightPadding: 12
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    color: Theme.lightText
    selectionColor: ThemeMath.at(Theme.accentViolet, 0.45)
    selectedTextColor: Theme.lightText
    placeholderTextColor: Theme.mutedText
    font.family: Theme.fontFamily
    font.pixelSize: dense ? 13 : 14
    selectByMouse: true

    background: Rectangle {
        implicitHeight: field.implicitHeight
        color: Theme.fieldFill
        radius: Theme.fieldRadius
        border.width: field.activeFocus ? Theme.fieldFocusedBorder : Theme.fieldBorder
        border.color: field.activeFocus ? Theme.accentViolet : Theme.hairline
    }
}
