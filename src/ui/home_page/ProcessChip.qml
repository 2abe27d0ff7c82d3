// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The chip of the one process the list is limited to: "name (PID n)" and a
// cross that removes the limit. Delete, Backspace, Space or Enter removes it
// as well while it has the keyboard.
Item {
    id: chip

    property string label
    property color accent: Theme.accentViolet
    // What the chip holds, as an icon, and what its cross does.
    property string icon: "memory"
    property string removeHint: "Убрать фильтр процесса"

    signal removeRequested()

    implicitWidth: row.implicitWidth + 22
    implicitHeight: 32

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: removeHint
    Keys.onDeletePressed: removeRequested()
    Keys.onSpacePressed: removeRequested()
    Keys.onReturnPressed: removeRequested()
    Keys.onEnterPressed: removeRequested()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Backspace) {
            removeRequested()
            event.accepted = true
        }
    }
    // Delete removes the chip here; the window's Delete (end the selected
    // process) must not take the key first.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace
    }

    GlowShadow {
        target: box
        radius: box.radius
        tint: chip.accent
        blur: 10
        alpha: 0.28
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: Theme.chipRadius
        color: ThemeMath.at(chip.accent, 0.20)
        border.width: 1
        border.color: ThemeMath.at(chip.accent, 0.70)
    }

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.icon
            size: 15
            color: chip.accent
        }

        Text {
            id: caption
            objectName: "processChipText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 240)
            text: chip.label
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: chip.accent
            font.family: Theme.fontFamily
            font.pixelSize: Theme.chipLabelSize
            font.weight: Font.DemiBold
        }

        Item {
            objectName: "removeProcessFilter"
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18

            MaterialIcon {
                anchors.centerIn: parent
                name: "close"
                size: 15
                color: removeMouse.containsMouse ? Theme.lightText : chip.accent
            }

            MouseArea {
                id: removeMouse
                anchors.fill: parent
                anchors.margins: -4
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: chip.removeRequested()
            }
        }
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        z: -1
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    LazyToolTip {
        shown: caption.truncated && hover.containsMouse
        text: chip.label
    }

    FocusRing {
        shown: chip.activeFocus
        radius: Theme.chipRadius + 3
    }
}
