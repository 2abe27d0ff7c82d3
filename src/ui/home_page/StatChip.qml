// SPDX-License-Identifier: MIT
import QtQuick
import Qt5Compat.GraphicalEffects
import VeskTavrel

// A count in the header: icon, label and a glowing value. A new value
// cross-fades with the old one over 260 ms; the same value redrawn does not.
// `compact` leaves the label out and shows it as a tooltip.
Rectangle {
    id: chip

    property string icon
    property string label
    property string value
    property color accent: Theme.accentViolet
    property bool compact: false
    // The width with the label shown, whatever `compact` is.
    readonly property real fullWidth:
        26 + chipIcon.implicitWidth + labelText.implicitWidth + incoming.implicitWidth + 2 * row.spacing
    // What `compact` saves.
    readonly property real labelWidth: labelText.implicitWidth + row.spacing

    property string previousValue: ""
    // How many cross-fades have started; a redraw with the same text starts none.
    property int crossFades: 0

    implicitWidth: row.implicitWidth + 26
    implicitHeight: 40
    radius: 11
    color: ThemeMath.at(Theme.surfaceContainerHigh, 0.55)
    border.width: 1
    border.color: Theme.hairline

    property bool completed: false

    Component.onCompleted: {
        previousValue = value
        completed = true
    }
    // The first value is bound during creation; only later ones fade.
    onValueChanged: {
        if (!completed || value === previousValue)
            return
        outgoing.text = previousValue
        previousValue = value
        crossFades += 1
        crossFade.restart()
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        MaterialIcon {
            id: chipIcon
            anchors.verticalCenter: parent.verticalCenter
            name: chip.icon
            size: 17
            color: chip.accent
        }

        Text {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            visible: !chip.compact
            text: chip.label
            textFormat: Text.PlainText
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        Item {
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: incoming.implicitWidth
            implicitHeight: incoming.implicitHeight
            layer.enabled: true
            layer.effect: DropShadow {
                horizontalOffset: 0
                verticalOffset: 0
                radius: 10
                samples: 21
                color: ThemeMath.glowColor(chip.accent, 0.6)
                transparentBorder: true
            }

            component ValueText: Text {
                textFormat: Text.PlainText
                color: Theme.lightText
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.bold: true
            }

            ValueText {
                id: outgoing
                opacity: 0
            }

            ValueText {
                id: incoming
                objectName: "statValue"
                text: chip.value
            }
        }
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: chip.compact
        acceptedButtons: Qt.NoButton
    }

    LazyToolTip {
        shown: chip.compact && hover.containsMouse
        text: chip.label + ": " + chip.value
    }

    ParallelAnimation {
        id: crossFade
        NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: 260 }
        NumberAnimation { target: incoming; property: "opacity"; from: 0; to: 1; duration: 260 }
    }
}
