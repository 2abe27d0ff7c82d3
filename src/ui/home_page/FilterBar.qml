// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import VeskTavrel

// Search, the five filter chips and the auto-refresh controls. It keeps no
// filter state: every control shows a controller value and calls one
// controller operation.
Item {
    id: bar

    required property PortsController controller

    implicitHeight: 62

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 14

        ThemedTextField {
            id: search
            objectName: "searchField"
            Layout.preferredWidth: 300
            dense: true
            placeholderText: "Порт, процесс, PID, адрес, служба…"
            leftPadding: 33
            rightPadding: clearButton.visible ? 34 : 8
            // Only the user's edits reach the controller; emptying the field
            // from the clear button is not one.
            onTextEdited: bar.controller.setQuery(text)

            MaterialIcon {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 18
                color: Theme.mutedText
            }

            Item {
                id: clearButton
                objectName: "clearSearchButton"
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 26
                height: 26
                visible: bar.controller.query.length > 0

                MaterialIcon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 17
                    color: clearMouse.containsMouse ? Theme.softText : Theme.mutedText
                }

                MouseArea {
                    id: clearMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        search.clear()
                        bar.controller.setQuery("")
                    }
                }
            }
        }

        Row {
            spacing: 8

            FilterChip {
                objectName: "chipTcp"
                label: "TCP"
                active: bar.controller.showTcp
                accent: Theme.accentViolet
                onToggled: (value) => bar.controller.toggleProtocol({ tcp: value })
            }

            FilterChip {
                objectName: "chipUdp"
                label: "UDP"
                active: bar.controller.showUdp
                accent: Theme.orange
                onToggled: (value) => bar.controller.toggleProtocol({ udp: value })
            }
        }

        Row {
            spacing: 8

            FilterChip {
                objectName: "chipIpV4"
                label: "IPv4"
                active: bar.controller.showIpV4
                accent: Theme.accentViolet
                onToggled: (value) => bar.controller.toggleFamily({ ipV4: value })
            }

            FilterChip {
                objectName: "chipIpV6"
                label: "IPv6"
                active: bar.controller.showIpV6
                accent: Theme.accentViolet
                onToggled: (value) => bar.controller.toggleFamily({ ipV6: value })
            }
        }

        FilterChip {
            objectName: "chipListening"
            label: "Только прослушиваемые"
            active: bar.controller.onlyListening
            accent: Theme.secondViolet
            onToggled: (value) => bar.controller.setOnlyListening(value)
        }

        Item { Layout.fillWidth: true }

        Row {
            spacing: 10

            PulsingGlow {
                objectName: "autoRefreshPulse"
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                color: Theme.accentViolet
                active: bar.controller.autoRefreshSeconds > 0

                Rectangle {
                    objectName: "autoRefreshDot"
                    anchors.fill: parent
                    radius: 4
                    color: bar.controller.autoRefreshSeconds > 0 ? Theme.brightLilac : Theme.mutedText
                }
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Автообновление"
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }

            IntervalSelector {
                anchors.verticalCenter: parent.verticalCenter
                controller: bar.controller
            }
        }
    }
}
