// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The auto-refresh period: one segment per choice. A click always sets the
// period, also on the selected segment, which restarts the period.
Rectangle {
    id: selector

    required property PortsController controller

    implicitWidth: segments.implicitWidth + 8
    implicitHeight: 32
    radius: 10
    color: "transparent"
    border.width: 1
    border.color: Theme.hairline

    Row {
        id: segments
        anchors.centerIn: parent
        spacing: 2

        Repeater {
            model: HomeTexts.intervalChoices

            delegate: Item {
                id: segment

                required property var modelData
                readonly property bool selected: selector.controller.autoRefreshSeconds === modelData.seconds

                objectName: "interval" + modelData.seconds
                implicitWidth: caption.implicitWidth + 22
                implicitHeight: 24

                GlowShadow {
                    target: fill
                    radius: fill.radius
                    tint: Theme.accentViolet
                    blur: 14
                    alpha: segment.selected ? 0.3 : 0
                    Behavior on alpha { NumberAnimation { duration: 200; easing.type: Easing.Linear } }
                }

                Rectangle {
                    id: fill
                    anchors.fill: parent
                    radius: 7
                    color: ThemeMath.at(Theme.deepViolet, segment.selected ? 0.45 : 0)
                    Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
                }

                Text {
                    id: caption
                    anchors.centerIn: parent
                    text: segment.modelData.caption
                    textFormat: Text.PlainText
                    color: segment.selected ? Theme.brightLilac : Theme.softText
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: selector.controller.setAutoRefreshSeconds(segment.modelData.seconds)
                }
            }
        }
    }
}
