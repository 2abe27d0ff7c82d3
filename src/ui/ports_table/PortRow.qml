// SPDX-License-Identifier: MIT
import QtQuick
import Qt5Compat.GraphicalEffects
import VeskTavrel

// One socket of the table, the list's delegate: it declares the roles it
// shows, once, and its cells read them from here. In its 46 px slot a rounded
// box, 12 px in from the list's sides, its cells 8 px inside it (20 px in, as
// in the header), lit while hovered or selected.
//
// A new key makes this a new row: the loader builds its content, entrance and
// hover flag afresh. An unchanged key (an ordinary refresh) only updates the
// content in place. The key set while the delegate is being created is its
// first, not a change.
Item {
    id: slot
    objectName: "rowSlot"

    required property int index
    required property string rowKey
    required property int entranceDelay
    required property string protocolLabel
    required property bool isUdp
    required property int localPort
    required property string localAddress
    required property string remoteEndpoint
    required property string stateLabel
    required property color stateColor
    required property real pid
    required property string processName
    required property string servicesText
    required property bool hasServices
    required property bool isSystemProcess
    required property bool isSelected

    signal tapped()

    height: 46

    property string builtKey
    Component.onCompleted: builtKey = rowKey
    onRowKeyChanged: {
        if (builtKey === "" || rowKey === builtKey)
            return
        builtKey = rowKey
        content.active = false
        content.active = true
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: FadeSlideIn {
            objectName: "rowEntrance"
            delay: slot.entranceDelay
            duration: 320
            rise: 10

            // The hover flag lives only as long as this content: a row under
            // a new key starts unhovered.
            Item {
                id: row
                objectName: "portRow"
                anchors.fill: parent

                readonly property bool hovered: mouse.containsMouse
                readonly property bool highlighted: hovered || slot.isSelected

                // Fixed cells take 88 + 92 + 142 + 78 px; the rest is shared 3 : 3 : 4.
                readonly property real flexUnit: Math.max(0, cells.width - 400) / 10

                // The glow fades with the box; it is built only while it shows, so the
                // many unlit rows cost no effect item.
                property real glowAlpha: slot.isSelected ? 0.32 : (hovered ? 0.14 : 0)
                property real glowBlur: slot.isSelected ? 22 : 12
                Behavior on glowAlpha { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                Behavior on glowBlur { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                property real portGlow: highlighted ? 1 : 0
                Behavior on portGlow { NumberAnimation { duration: 200 } }

                Loader {
                    active: row.glowAlpha > 0.001
                    sourceComponent: GlowShadow {
                        target: box
                        radius: box.radius
                        tint: Theme.accentViolet
                        blur: row.glowBlur
                        alpha: row.glowAlpha
                    }
                }

                Rectangle {
                    id: box
                    objectName: "rowBox"
                    x: 12
                    y: 3
                    width: row.width - 24
                    height: row.height - 6
                    radius: 12
                    color: slot.isSelected ? ThemeMath.at(Theme.deepViolet, 0.22)
                         : row.hovered ? ThemeMath.at(Theme.surfaceContainerHighest, 0.75)
                         : ThemeMath.at(Theme.surfaceContainerHighest, 0)
                    border.width: 1
                    border.color: slot.isSelected ? ThemeMath.at(Theme.accentViolet, 0.70)
                                : row.hovered ? Theme.hairline
                                : ThemeMath.at(Theme.accentViolet, 0)
                    Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
                    Behavior on border.color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }

                    Row {
                        id: cells
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8

                        Item {
                            width: 88
                            height: cells.height
                            Badge {
                                objectName: "protocolBadge"
                                anchors.fill: parent
                                anchors.rightMargin: 10
                                text: slot.protocolLabel
                                color: slot.isUdp ? Theme.orange : Theme.accentViolet
                            }
                        }

                        Item {
                            width: 92
                            height: cells.height

                            Loader {
                                anchors.fill: port
                                active: row.highlighted || row.portGlow > 0
                                sourceComponent: Glow {
                                    source: port
                                    radius: 10
                                    samples: 21
                                    color: ThemeMath.at(Theme.accentViolet, 0.4)
                                    transparentBorder: true
                                    opacity: row.portGlow
                                }
                            }

                            Text {
                                id: port
                                objectName: "portText"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 10
                                text: slot.localPort
                                textFormat: Text.PlainText
                                font.family: Theme.monoFamily
                                font.pixelSize: 14
                                font.bold: true
                                color: row.highlighted ? Theme.brightLilac : Theme.lightText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Behavior on color { ColorAnimation { duration: 200 } }
                            }
                        }

                        Item {
                            width: 3 * row.flexUnit
                            height: cells.height
                            Mono {
                                objectName: "localAddress"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 12
                                text: slot.localAddress
                            }
                        }

                        Item {
                            width: 3 * row.flexUnit
                            height: cells.height
                            Mono {
                                objectName: "remoteEndpoint"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 12
                                text: slot.remoteEndpoint
                            }
                        }

                        Item {
                            width: 142
                            height: cells.height
                            Badge {
                                objectName: "stateBadge"
                                anchors.fill: parent
                                anchors.rightMargin: 12
                                text: slot.stateLabel
                                color: slot.stateColor
                                subtle: true
                            }
                        }

                        Item {
                            width: 78
                            height: cells.height
                            Mono {
                                objectName: "pidText"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 10
                                text: slot.pid
                                color: Theme.softText
                            }
                        }

                        ProcessCell {
                            objectName: "processCell"
                            width: 4 * row.flexUnit
                            height: cells.height
                            processName: slot.processName
                            servicesText: slot.servicesText
                            hasServices: slot.hasServices
                            isSystemProcess: slot.isSystemProcess
                        }
                    }
                }

                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton
                    cursorShape: Qt.PointingHandCursor
                    onClicked: slot.tapped()
                }
            }
        }
    }
}
