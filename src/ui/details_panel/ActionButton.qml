// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A full-width action button. Its hover flag follows the pointer even while
// it is disabled, but shows only while it is enabled. An enabled button takes
// the keyboard focus by Tab and is pressed by Enter or Space; the focus shows
// as a ring in the accent.
Item {
    id: button

    property string icon
    property string label
    // The caption where the panel is too low for a button per line; the whole
    // label then goes into the tooltip.
    property string shortLabel: label
    property bool compact: false
    property bool danger: false
    // A disabled button does nothing and shows the arrow pointer.
    property bool actionEnabled: true
    // Shown on hover and while focused: what the action does, or why it is off.
    property string toolTip

    signal pressed()

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: toolTip

    readonly property string shownLabel: compact ? shortLabel : label
    readonly property string shownToolTip: shownLabel === label ? toolTip
                                           : toolTip.length > 0 ? label + "\n" + toolTip : label
    readonly property bool hovered: mouse.containsMouse
    readonly property color accent: danger ? Theme.dangerRed : Theme.accentViolet
    readonly property bool lit: actionEnabled && (hovered || activeFocus)

    implicitHeight: compact ? 36 : 40
    activeFocusOnTab: actionEnabled

    function activate() {
        if (button.actionEnabled)
            button.pressed()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            button.activate()
        }
    }

    property real glowAlpha: lit ? 0.3 : 0
    Behavior on glowAlpha { NumberAnimation { duration: 180 } }

    Loader {
        active: button.glowAlpha > 0.001
        sourceComponent: GlowShadow {
            target: box
            radius: box.radius
            tint: button.accent
            blur: 18
            alpha: button.glowAlpha
        }
    }

    Rectangle {
        id: box
        objectName: "actionBox"
        anchors.fill: parent
        radius: 12
        color: button.lit ? ThemeMath.at(button.accent, 0.16) : ThemeMath.at(Theme.surfaceContainerHigh, 0.60)
        border.width: 1
        border.color: !button.actionEnabled ? Theme.hairline
                    : ThemeMath.at(button.accent, button.hovered ? 0.70 : 0.30)
        Behavior on color { ColorAnimation { duration: 180 } }
        Behavior on border.color { ColorAnimation { duration: 180 } }

        MaterialIcon {
            id: glyph
            objectName: "actionIcon"
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 19
            color: button.actionEnabled ? button.accent : Theme.mutedText
        }

        Text {
            objectName: "actionLabel"
            anchors.left: glyph.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: button.shownLabel
            textFormat: Text.PlainText
            color: button.actionEnabled ? Theme.lightText : Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
    }

    Rectangle {
        objectName: "focusRing"
        anchors.fill: box
        anchors.margins: -3
        radius: box.radius + 3
        color: "transparent"
        border.width: 2
        border.color: Theme.accentViolet
        visible: button.activeFocus
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.actionEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.activate()
    }

    ThemedToolTip {
        objectName: "actionToolTip"
        visible: button.shownToolTip.length > 0 && (mouse.containsMouse || button.activeFocus)
        text: button.shownToolTip
    }
}
