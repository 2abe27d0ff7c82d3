// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import VeskTavrel

// The top bar: logo, title and mode line, the three counts and the two
// buttons.
Item {
    id: header

    required property PortsController controller

    implicitHeight: 78

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.hairline
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 14

        Item {
            implicitWidth: 42
            implicitHeight: 42

            GlowShadow {
                target: logoTile
                radius: logoTile.radius
                tint: Theme.accentViolet
                blur: 24
                alpha: 0.45
            }

            Rectangle {
                id: logoTile
                anchors.fill: parent
                radius: 12
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Theme.accentViolet }
                    GradientStop { position: 1.0; color: Theme.deepViolet }
                }

                MaterialIcon {
                    anchors.centerIn: parent
                    name: "lan"
                    size: 24
                    color: "white"
                }
            }
        }

        ColumnLayout {
            spacing: 2

            Text {
                text: "Vesk Tavrel"
                textFormat: Text.PlainText
                color: Theme.lightText
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
                layer.enabled: true
                layer.effect: DropShadow {
                    horizontalOffset: 0
                    verticalOffset: 0
                    radius: 14
                    samples: 29
                    color: ThemeMath.glowColor(Theme.accentViolet, 0.55)
                    transparentBorder: true
                }
            }

            Text {
                objectName: "modeLine"
                text: HomeTexts.modeLine(header.controller.elevated)
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }

        Item { Layout.fillWidth: true }

        StatChip {
            objectName: "totalChip"
            icon: "hub"
            label: "Всего"
            value: String(header.controller.totalCount)
            accent: Theme.accentViolet
        }

        StatChip {
            objectName: "listeningChip"
            icon: "podcasts"
            label: "Слушают"
            value: String(header.controller.listeningCount)
            accent: Theme.secondViolet
        }

        StatChip {
            objectName: "processChip"
            icon: "memory"
            label: "Процессов"
            value: String(header.controller.processCount)
            accent: Theme.accentViolet
        }

        Item { implicitWidth: 6 }

        GlowButton {
            objectName: "refreshButton"
            icon: "refresh"
            label: "Обновить"
            accent: Theme.accentViolet
            actionEnabled: !header.controller.loading
            busy: header.controller.loading
            onActivated: header.controller.requestRefresh()
        }

        GlowButton {
            objectName: "exitButton"
            icon: "power_settings_new"
            label: "Выход"
            accent: Theme.dangerRed
            onActivated: Qt.exit(0)
        }
    }
}
