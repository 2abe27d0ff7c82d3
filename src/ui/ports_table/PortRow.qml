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
//
// A row of a socket that is new since the last refresh carries a green tint
// that fades out over the 3 s after the socket was seen; a row of a socket
// that closed is tinted in the danger red while it fades out (closeFade);
// the model removes the row once the fade is over.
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
    required property real newSince
    required property bool closing
    // The keyboard's row while the table has the focus.
    property bool keyboardFocus: false
    // The columns' widths for this width (TableColumns.rowWidths).
    property var columnWidths: [88, 92, 0, 0, 142, 78, 0]

    // 0 shown, 1 gone: runs while the socket's row is closing.
    property real closeFade: 0
    // As long as the model keeps a closing row (PortsListModel::closeFadeMs).
    readonly property int closeFadeMs: 1000
    // 1 just after the socket came, 0 once the tint has faded.
    property real newTint: 0
    readonly property int newTintMs: 3000

    signal tapped()
    signal doubleTapped()
    signal menuRequested(real x, real y)
    signal pressed()

    height: 46
    opacity: 1 - closeFade * closeFade

    // Rows that rows come or go above slide to their new places. The list
    // places the slot at once; only the drawing follows, by a shift that runs
    // out to 0, so the list never lays out a row where it is not. The first
    // place the list gives a new slot is no move.
    property bool placed: false
    property real placedY: 0
    transform: Translate { id: shift }
    onYChanged: {
        // At most two rows' slide: a row from far away needs no long flight.
        if (placed && !closing)
            shift.y = Math.max(-92, Math.min(92, shift.y + placedY - y))
        placed = true
        placedY = y
        if (shift.y !== 0)
            slide.restart()
    }
    NumberAnimation {
        id: slide
        target: shift
        property: "y"
        to: 0
        duration: 300
        easing.type: Easing.OutCubic
    }

    function startNewTint() {
        newFade.stop()
        const age = newSince > 0 ? Date.now() - newSince : newTintMs
        if (age >= newTintMs) {
            newTint = 0
            return
        }
        newTint = 1 - Math.max(0, age) / newTintMs
        newFade.from = newTint
        newFade.duration = newTintMs - Math.max(0, age)
        newFade.start()
    }
    onNewSinceChanged: startNewTint()
    // A row rewritten in place (a search, a sort) may have been closing: it
    // now shows another socket, whole.
    onClosingChanged: {
        if (closing) {
            closeAnimation.restart()
        } else {
            closeAnimation.stop()
            closeFade = 0
        }
    }
    Component.onCompleted: {
        builtKey = rowKey
        startNewTint()
        if (closing)
            closeAnimation.restart()
    }

    NumberAnimation {
        id: closeAnimation
        target: slot
        property: "closeFade"
        from: 0
        to: 1
        duration: slot.closeFadeMs
        easing.type: Easing.Linear
    }

    NumberAnimation {
        id: newFade
        target: slot
        property: "newTint"
        to: 0
        easing.type: Easing.Linear
    }

    // Under the content, so the texts stay as they are.
    Rectangle {
        objectName: "changeTint"
        x: 12
        y: 3
        width: slot.width - 24
        height: slot.height - 6
        radius: 12
        visible: slot.newTint > 0 || slot.closeFade > 0
        // A new row's tint shows with the row's entrance.
        opacity: slot.closeFade > 0 || !content.item ? 1 : content.item.progress
        readonly property real closeLevel: Math.min(1, slot.closeFade * 4)
        color: slot.closeFade > 0 ? ThemeMath.at(Theme.dangerRed, 0.24 * closeLevel)
                                  : ThemeMath.at(Theme.green, 0.20 * slot.newTint)
        border.width: 1
        border.color: slot.closeFade > 0 ? ThemeMath.at(Theme.dangerRed, 0.70 * closeLevel)
                                         : ThemeMath.at(Theme.green, 0.60 * slot.newTint)
    }

    property string builtKey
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

                // Whether the pointer rests on `item`: its cut-off text then
                // shows whole in a tooltip.
                function pointerOver(item) {
                    if (!mouse.containsMouse)
                        return false
                    const p = item.mapFromItem(mouse, mouse.mouseX, mouse.mouseY)
                    return p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height
                }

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

                    Rectangle {
                        objectName: "focusRing"
                        anchors.fill: parent
                        anchors.margins: -3
                        radius: parent.radius + 3
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.accentViolet
                        visible: slot.keyboardFocus
                    }

                    Row {
                        id: cells
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8

                        Item {
                            width: slot.columnWidths[0]
                            height: cells.height
                            visible: width > 0
                            Badge {
                                objectName: "protocolBadge"
                                anchors.fill: parent
                                anchors.rightMargin: 10
                                text: slot.protocolLabel
                                color: slot.isUdp ? Theme.orange : Theme.accentViolet
                            }
                        }

                        Item {
                            width: slot.columnWidths[1]
                            height: cells.height
                            visible: width > 0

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
                            CellToolTip { cell: port; pointerOver: row.pointerOver(port) }
                        }

                        Item {
                            width: slot.columnWidths[2]
                            height: cells.height
                            visible: width > 0
                            Mono {
                                id: localAddress
                                objectName: "localAddress"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 12
                                text: slot.localAddress
                            }
                            CellToolTip { cell: localAddress; pointerOver: row.pointerOver(localAddress) }
                        }

                        Item {
                            width: slot.columnWidths[3]
                            height: cells.height
                            visible: width > 0
                            Mono {
                                id: remoteEndpoint
                                objectName: "remoteEndpoint"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 12
                                text: slot.remoteEndpoint
                            }
                            CellToolTip { cell: remoteEndpoint; pointerOver: row.pointerOver(remoteEndpoint) }
                        }

                        Item {
                            width: slot.columnWidths[4]
                            height: cells.height
                            visible: width > 0
                            Badge {
                                id: stateBadge
                                objectName: "stateBadge"
                                anchors.fill: parent
                                anchors.rightMargin: 12
                                text: slot.stateLabel
                                color: slot.stateColor
                                subtle: true
                            }
                            CellToolTip { cell: stateBadge.textItem; pointerOver: row.pointerOver(stateBadge) }
                        }

                        Item {
                            width: slot.columnWidths[5]
                            height: cells.height
                            visible: width > 0
                            Mono {
                                id: pidText
                                objectName: "pidText"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 10
                                text: slot.pid
                                color: Theme.softText
                            }
                            CellToolTip { cell: pidText; pointerOver: row.pointerOver(pidText) }
                        }

                        ProcessCell {
                            id: processCell
                            objectName: "processCell"
                            width: slot.columnWidths[6]
                            height: cells.height
                            processName: slot.processName
                            servicesText: slot.servicesText
                            hasServices: slot.hasServices
                            isSystemProcess: slot.isSystemProcess
                            CellToolTip {
                                cell: processCell.nameText
                                pointerOver: row.pointerOver(processCell.nameText)
                            }
                            CellToolTip {
                                cell: processCell.servicesLine
                                pointerOver: row.pointerOver(processCell.servicesLine)
                            }
                        }
                    }
                }

                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    // A closing row is no socket any more: nothing to point at.
                    enabled: !slot.closing
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    cursorShape: Qt.PointingHandCursor
                    onPressed: slot.pressed()
                    onClicked: (event) => {
                        if (event.button === Qt.RightButton)
                            slot.menuRequested(event.x, event.y)
                        else
                            slot.tapped()
                    }
                    // The second click of a double-click is this, not a
                    // second tap: the row ends selected, never closed again.
                    onDoubleClicked: (event) => {
                        if (event.button === Qt.RightButton)
                            slot.menuRequested(event.x, event.y)
                        else
                            slot.doubleTapped()
                    }
                }
            }
        }
    }
}
