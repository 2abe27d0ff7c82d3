// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import VeskTavrel

// The top bar: logo, title and mode line, the three counts and the buttons.
// Where the full forms do not fit, "История" shows its icon alone, then the
// counts lose their labels, then (a window tiled to half a screen) the other
// buttons show their icons alone too, each with its label as a tooltip. The
// small lines of the last ten minutes' counts stand before the counts: where
// they do not fit beside the full forms, the counts give up their labels for
// them first; where they do not fit even then, they go, and the header is as
// it would be without them.
Item {
    id: header

    required property PortsController controller
    property bool exportBusy: false

    signal exportRequested()
    signal historyRequested()

    readonly property real fullWidth: row.anchors.leftMargin + row.anchors.rightMargin + logo.implicitWidth
        + titles.implicitWidth + totalChip.fullWidth + listeningChip.fullWidth + processChip.fullWidth
        + gap.implicitWidth + historyButton.implicitHeight + exportButton.fullWidth + refreshButton.fullWidth
        + exitButton.fullWidth + row.spacing * 10 + 24
    readonly property real chipLabelsWidth: totalChip.labelWidth + listeningChip.labelWidth + processChip.labelWidth
    // The buttons keep their labels as long as the counts' labels are enough to give up.
    readonly property bool compact: width < fullWidth - chipLabelsWidth
    readonly property bool pulseShown: width >= fullWidth - chipLabelsWidth + pulse.implicitWidth + row.spacing
    readonly property bool chipsCompact: width < fullWidth + (pulseShown ? pulse.implicitWidth + row.spacing : 0)
    // "История" gives up its label first of all: it is the newest button, and
    // the header's full form at the window's usual width keeps the others'.
    readonly property bool historyCompact: width < fullWidth + historyButton.fullWidth - historyButton.implicitHeight
        + (pulseShown ? pulse.implicitWidth + row.spacing : 0)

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

        Rectangle {
            id: pulse
            objectName: "pulse"
            visible: header.pulseShown
            implicitWidth: lines.implicitWidth + 16
            implicitHeight: 40
            radius: 11
            color: ThemeMath.at(Theme.surfaceContainerHigh, 0.55)
            border.width: 1
            border.color: Theme.hairline

            Row {
                id: lines
                anchors.centerIn: parent
                spacing: 8

                ActivityLine {
                    objectName: "socketsLine"
                    values: header.controller.activity.sockets
                    tip: header.controller.activity.socketsTip
                    accent: Theme.accentViolet
                }
                ActivityLine {
                    objectName: "listenersLine"
                    values: header.controller.activity.listeners
                    tip: header.controller.activity.listenersTip
                    accent: Theme.secondViolet
                }
                ActivityLine {
                    objectName: "rateLine"
                    values: header.controller.activity.rates
                    tip: header.controller.activity.rateTip
                    accent: Theme.blue
                }
            }
        }

        StatChip {
            id: totalChip
            objectName: "totalChip"
            compact: header.chipsCompact
            icon: "hub"
            label: "Всего"
            value: String(header.controller.totalCount)
            accent: Theme.accentViolet
        }

        StatChip {
            id: listeningChip
            objectName: "listeningChip"
            compact: header.chipsCompact
            icon: "podcasts"
            label: "Слушают"
            value: String(header.controller.listeningCount)
            accent: Theme.secondViolet
        }

        StatChip {
            id: processChip
            objectName: "processChip"
            compact: header.chipsCompact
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
            id: historyButton
            objectName: "historyButton"
            icon: "history"
            label: "История"
            accent: Theme.accentViolet
            compact: header.historyCompact
            onActivated: header.historyRequested()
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
