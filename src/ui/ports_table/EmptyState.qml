// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The notice shown in place of the rows when nothing is visible.
FadeSlideIn {
    duration: 380
    rise: 14

    Item {
        anchors.fill: parent

        Column {
            anchors.centerIn: parent
            spacing: 14

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 76
                height: 76

                GlowShadow {
                    target: circle
                    round: true
                    tint: Theme.deepViolet
                    blur: 30
                    alpha: 0.35
                }

                Rectangle {
                    id: circle
                    anchors.fill: parent
                    radius: width / 2
                    color: Theme.surfaceContainerLow
                    border.width: 1
                    border.color: Theme.hairline

                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "search_off"
                        size: 34
                        color: Theme.softText
                    }
                }
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Ничего не найдено"
                textFormat: Text.PlainText
                color: Theme.lightText
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Измените условия поиска или фильтры"
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
}
