// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The auto-refresh period: one segment per choice. A click always sets the
// period, also on the selected segment, which restarts the period. One stop
// of the Tab order: ←/→ choose the previous or next period. A segment is as
// wide as its caption in the selected weight, so a choice moves nothing.
Rectangle {
    id: selector

    required property PortsController controller

    readonly property var choices: HomeTexts.intervalChoices

    function step(delta) {
        let current = 0
        for (let i = 0; i < choices.length; ++i) {
            if (choices[i].seconds === controller.autoRefreshSeconds)
                current = i
        }
        const next = Math.max(0, Math.min(choices.length - 1, current + delta))
        if (next !== current)
            controller.setAutoRefreshSeconds(choices[next].seconds)
    }

    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: "Автообновление"
    Keys.onLeftPressed: step(-1)
    Keys.onRightPressed: step(1)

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
            model: selector.choices

            delegate: Item {
                id: segment

                required property var modelData
                readonly property bool selected: selector.controller.autoRefreshSeconds === modelData.seconds

                objectName: "interval" + modelData.seconds
                implicitWidth: Math.ceil(widest.advanceWidth) + 22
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

                TextMetrics {
                    id: widest
                    text: segment.modelData.caption
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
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

    FocusRing {
        shown: selector.activeFocus
        radius: selector.radius + 3
    }
}
