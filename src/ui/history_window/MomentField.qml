// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A moment typed as "дд.мм.гггг чч:мм": the theme's dense field, outlined in
// red while its text names no moment.
ThemedTextField {
    id: field

    property bool valid: true

    dense: true
    implicitWidth: 150
    placeholderText: "дд.мм.гггг чч:мм"
    font.family: Theme.monoFamily
    inputMethodHints: Qt.ImhPreferNumbers

    background: Rectangle {
        objectName: "momentOutline"
        implicitHeight: field.implicitHeight
        color: Theme.fieldFill
        radius: Theme.fieldRadius
        border.width: !field.valid || field.activeFocus ? Theme.fieldFocusedBorder : Theme.fieldBorder
        border.color: !field.valid ? Theme.dangerRed : field.activeFocus ? Theme.accentViolet : Theme.hairline
    }
}
