// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import VeskTavrel

// The top bar: logo, title and mode line, the three counts and the buttons.
// Where the full forms do not fit (a window tiled to half a screen), the
// counts lose their labels and the buttons show their icons alone, each with
// its label as a tooltip.
Item {
    id: header

    required property PortsController controller
    property bool exportBusy: false

    signal exportRequested()

    readonly property real fullWidth: row.anchors.leftMargin + row.anchors.rightMargin + logo.implicitWidth
        + titles.implicitWidth + totalChip.fullWidth + listeningChip.fullWidth + processChip.fullWidth
        + gap.implicitWidth + exportButton.fullWidth + refreshButton.fullWidth + exitButton.fullWidth
        + row.spacing * 9 + 24
    readonly property bool compact: width < fullWidth

    implicitHeight: 78

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.hairline
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 14

        Item {
            id: logo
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
            id: titles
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
            id: totalChip
            objectName: "totalChip"
            compact: header.compact
            icon: "hub"
            label: "Всего"
            value: String(header.controller.totalCount)
            accent: Theme.accentViolet
        }

        StatChip {
            id: listeningChip
            objectName: "listeningChip"
            compact: header.compact
            icon: "podcasts"
            label: "Слушают"
            value: String(header.controller.listeningCount)
            accent: Theme.secondViolet
        }

        StatChip {
            id: processChip
            objectName: "processChip"
            compact: header.compact
            icon: "memory"
            label: "Процессов"
            value: String(header.controller.processCount)
            accent: Theme.accentViolet
        }

        Item {
            id: gap
            implicitWidth: 6
        }

        GlowButton {
            id: exportButton
            objectName: "exportButton"
            icon: "file_download"
            label: "Экспорт…"
            accent: Theme.accentViolet
            compact: header.compact
            actionEnabled: !header.exportBusy
            busy: header.exportBusy
            onActivated: header.exportRequested()
        }

        GlowButton {
            id: refreshButton
            objectName: "refreshButton"
            compact: header.compact
            icon: "refresh"
            label: "Обновить"
            accent: Theme.accentViolet
            actionEnabled: !header.controller.refreshShown
            busy: header.controller.refreshShown
            onActivated: header.controller.requestRefresh()
        }

        GlowButton {
            id: exitButton
            objectName: "exitButton"
            compact: header.compact
            icon: "power_settings_new"
            label: "Выход"
            accent: Theme.dangerRed
            onActivated: Qt.exit(0)
        }
    }
}
