// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// One socket of the table, the list's delegate: it declares the roles it
// shows, once, and its parts read them from here. In its 46 px slot a rounded
// box, 12 px in from the list's sides, its cells 8 px inside it (20 px in, as
// in the header), lit while hovered or selected (RowContent), over the marks
// of a socket that came or closed since the last refresh (RowChangeTint).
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
    required property real newSince
    required property bool closing
    required property string receivedText
    required property string sentText
    required property string rateText
    required property bool isBusy
    // The keyboard's row while the table has the focus.
    property bool keyboardFocus: false
    // The columns' widths for this width (TableColumns.rowWidths).
    property var columnWidths: [88, 92, 0, 0, 142, 78, 0, 0, 0, 0]

    // 0 shown, 1 gone: runs while the socket's row is closing.
    readonly property alias closeFade: tint.closeFade
    // 1 just after the socket came, 0 once the tint has faded.
    readonly property alias newTint: tint.newTint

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

    RowChangeTint {
        id: tint
        x: 12
        y: 3
        width: slot.width - 24
        height: slot.height - 6
        newSince: slot.newSince
        closing: slot.closing
        entrance: content.item ? content.item.progress : 1
    }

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

            RowContent {
                anchors.fill: parent
                rowSlot: slot
            }
        }
    }
}
