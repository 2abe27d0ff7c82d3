// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import VeskTavrel

// Shown in place of the table while the last scan failed: the failure and a
// "Повторить" button that starts the next scan at once, busy while it runs
// (auto-refresh, if on, keeps retrying as well).
Item {
    id: view

    required property PortsController controller

    FadeSlideIn {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, view.width - 48)
        duration: 380
        rise: 14

        ColumnLayout {
            anchors.fill: parent
            spacing: 18

            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 76
                implicitHeight: 76

                GlowShadow {
                    target: circle
                    round: true
                    tint: Theme.dangerRed
                    blur: 26
                    alpha: 0.3
                }

                Rectangle {
                    id: circle
                    anchors.fill: parent
                    radius: width / 2
                    color: ThemeMath.at(Theme.dangerRed, 0.12)
                    border.width: 1
                    border.color: ThemeMath.at(Theme.dangerRed, 0.35)

                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "error_outline"
                        size: 38
                        color: Theme.dangerRed
                    }
                }
            }

            Text {
                objectName: "errorMessage"
                Layout.fillWidth: true
                Layout.maximumWidth: 560
                text: view.controller.error
                textFormat: Text.PlainText
                color: Theme.softText
                font.family: Theme.fontFamily
                font.pixelSize: 14
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            GlowButton {
                objectName: "retryButton"
                Layout.alignment: Qt.AlignHCenter
                icon: "refresh"
                label: "Повторить"
                accent: Theme.accentViolet
                actionEnabled: !view.controller.refreshShown
                busy: view.controller.refreshShown
                onActivated: view.controller.requestRefresh()
            }
        }
    }
}
