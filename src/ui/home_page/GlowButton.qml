// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import VeskTavrel

// A header button: a gradient box in tones of `accent` with a glow that
// swells on hover. Presses shrink it also while it is disabled, so the press
// is felt even when it does nothing. Tab reaches it, Space or Enter presses
// it; `compact` shows the icon alone, with the label as its tooltip.
Item {
    id: button

    property string icon
    property string label
    property color accent: Theme.accentViolet
    property bool actionEnabled: true
    property bool busy: false
    property bool compact: false
    // The width with the label shown, whatever `compact` is.
    readonly property real fullWidth: 20 + 8 + labelText.implicitWidth + 30

    signal activated()

    readonly property bool hovered: mouse.containsMouse && actionEnabled
    readonly property bool pressed: mouse.pressed

    implicitWidth: compact ? implicitHeight : row.implicitWidth + 30
    implicitHeight: 40

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onSpacePressed: if (actionEnabled) activated()
    Keys.onReturnPressed: if (actionEnabled) activated()
    Keys.onEnterPressed: if (actionEnabled) activated()
    scale: pressed ? 0.96 : 1.0
    Behavior on scale { NumberAnimation { duration: 110; easing.type: Easing.Linear } }

    GlowShadow {
        target: box
        radius: box.radius
        tint: button.accent
        blur: button.hovered ? 26 : 12
        alpha: !button.actionEnabled ? 0 : button.hovered ? 0.45 : 0.18
        Behavior on blur { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        Behavior on alpha { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 12
        border.width: 1
        border.color: !button.actionEnabled ? Theme.hairline
                                            : ThemeMath.at(button.accent, button.hovered ? 0.85 : 0.42)
        Behavior on border.color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0.0
                color: ThemeMath.at(button.accent, button.hovered ? 0.32 : 0.16)
                Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
            }
            GradientStop {
                position: 1.0
                color: ThemeMath.at(button.accent, button.hovered ? 0.18 : 0.08)
                Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
            }
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20

            MaterialIcon {
                anchors.centerIn: parent
                visible: !button.busy
                name: button.icon
                size: 19
                color: button.actionEnabled ? button.accent : Theme.mutedText
            }

            BusyIndicator {
                objectName: button.objectName + "Spinner"
                anchors.centerIn: parent
                width: 22
                height: 22
                padding: 0
                visible: button.busy
                running: button.busy
                Material.accent: button.accent
            }
        }

        Text {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            visible: !button.compact
            text: button.label
            textFormat: Text.PlainText
            color: button.actionEnabled ? Theme.lightText : Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.actionEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.actionEnabled) button.activated()
    }

    FocusRing {
        shown: button.activeFocus
        radius: box.radius + 3
    }

    LazyToolTip {
        tipName: "buttonToolTip"
        shown: button.compact && mouse.containsMouse
        text: button.label
    }
}
