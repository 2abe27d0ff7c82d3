// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A toggle chip of the filter bar. A click, or Space or Enter while it has
// the keyboard, asks for the negation of what it shows; the chip itself
// changes only when the controller says so. Its width is that of its label in
// the bolder weight of the switched-on state, so a toggle moves nothing.
Item {
    id: chip

    property string label
    property bool active: false
    property color accent: Theme.accentViolet

    signal toggled(bool value)

    readonly property bool hovered: mouse.containsMouse

    implicitWidth: Math.ceil(widest.advanceWidth) + 26
    implicitHeight: 32

    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: active
    Keys.onSpacePressed: toggled(!active)
    Keys.onReturnPressed: toggled(!active)
    Keys.onEnterPressed: toggled(!active)

    TextMetrics {
        id: widest
        text: chip.label
        font.family: Theme.fontFamily
        font.pixelSize: Theme.chipLabelSize
        font.weight: Font.DemiBold
    }

    GlowShadow {
        target: box
        radius: box.radius
        tint: chip.accent
        blur: chip.hovered ? 18 : 10
        alpha: chip.active ? 0.28 : 0
        Behavior on blur { NumberAnimation { duration: 200; easing.type: Easing.Linear } }
        Behavior on alpha { NumberAnimation { duration: 200; easing.type: Easing.Linear } }
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: Theme.chipRadius
        color: chip.active ? ThemeMath.at(chip.accent, 0.20)
                           : ThemeMath.at(Theme.chipFill, chip.hovered ? 0.90 : 0.50)
        border.width: 1
        border.color: chip.active ? ThemeMath.at(chip.accent, 0.70) : Theme.hairline
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
        Behavior on border.color { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
    }

    Text {
        id: caption
        anchors.centerIn: parent
        text: chip.label
        textFormat: Text.PlainText
        color: chip.active ? chip.accent : Theme.softText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.chipLabelSize
        font.weight: chip.active ? Font.DemiBold : Font.Normal
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.toggled(!chip.active)
    }

    FocusRing {
        shown: chip.activeFocus
        radius: Theme.chipRadius + 3
    }
}
