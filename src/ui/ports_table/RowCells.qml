// SPDX-License-Identifier: MIT
import QtQuick
import Qt5Compat.GraphicalEffects
import VeskTavrel

// The cells of a row, at the widths of the header's columns (a column of
// width 0 is hidden). A cut-off text shows whole in a tooltip while the
// pointer rests on it.
Row {
    id: cells

    // The row's roles and column widths.
    // The PortRow (roles, column widths) and the RowContent (hover state,
    // pointer) this belongs to; Items, as a type cannot name the types that
    // hold it.
    required property Item rowSlot
    required property Item rowContent

    Item {
        width: cells.rowSlot.columnWidths[0]
        height: cells.height
        visible: width > 0
        Badge {
            objectName: "protocolBadge"
            anchors.fill: parent
            anchors.rightMargin: 10
            text: cells.rowSlot.protocolLabel
            color: cells.rowSlot.isUdp ? Theme.orange : Theme.accentViolet
        }
    }

    Item {
        width: cells.rowSlot.columnWidths[1]
        height: cells.height
        visible: width > 0

        Loader {
            anchors.fill: port
            active: cells.rowContent.highlighted || cells.rowContent.portGlow > 0
            sourceComponent: Glow {
                source: port
                radius: 10
                samples: 21
                color: ThemeMath.at(Theme.accentViolet, 0.4)
                transparentBorder: true
                opacity: cells.rowContent.portGlow
            }
        }

        Text {
            id: port
            objectName: "portText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 10
            text: cells.rowSlot.localPort
            textFormat: Text.PlainText
            font.family: Theme.monoFamily
            font.pixelSize: 14
            font.bold: true
            color: cells.rowContent.highlighted ? Theme.brightLilac : Theme.lightText
            elide: Text.ElideRight
            maximumLineCount: 1
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        CellToolTip { cell: port; pointerOver: cells.rowContent.pointerOver(port) }
    }

    Item {
        width: cells.rowSlot.columnWidths[2]
        height: cells.height
        visible: width > 0
        Mono {
            id: localAddress
            objectName: "localAddress"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 12
            text: cells.rowSlot.localAddress
        }
        CellToolTip { cell: localAddress; pointerOver: cells.rowContent.pointerOver(localAddress) }
    }

    Item {
        width: cells.rowSlot.columnWidths[3]
        height: cells.height
        visible: width > 0
        Mono {
            id: remoteEndpoint
            objectName: "remoteEndpoint"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 12
            text: cells.rowSlot.remoteEndpoint
        }
        CellToolTip { cell: remoteEndpoint; pointerOver: cells.rowContent.pointerOver(remoteEndpoint) }
    }

    Item {
        width: cells.rowSlot.columnWidths[4]
        height: cells.height
        visible: width > 0
        Badge {
            id: stateBadge
            objectName: "stateBadge"
            anchors.fill: parent
            anchors.rightMargin: 12
            text: cells.rowSlot.stateLabel
            color: cells.rowSlot.stateColor
            subtle: true
        }
        CellToolTip { cell: stateBadge.textItem; pointerOver: cells.rowContent.pointerOver(stateBadge) }
    }

    Item {
        width: cells.rowSlot.columnWidths[5]
        height: cells.height
        visible: width > 0
        Mono {
            id: pidText
            objectName: "pidText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 10
            text: cells.rowSlot.pid
            color: Theme.softText
        }
        CellToolTip { cell: pidText; pointerOver: cells.rowContent.pointerOver(pidText) }
    }

    ProcessCell {
        id: processCell
        objectName: "processCell"
        width: cells.rowSlot.columnWidths[6]
        height: cells.height
        processName: cells.rowSlot.processName
        servicesText: cells.rowSlot.servicesText
        hasServices: cells.rowSlot.hasServices
        isSystemProcess: cells.rowSlot.isSystemProcess
        CellToolTip {
            cell: processCell.nameText
            pointerOver: cells.rowContent.pointerOver(processCell.nameText)
        }
        CellToolTip {
            cell: processCell.servicesLine
            pointerOver: cells.rowContent.pointerOver(processCell.servicesLine)
        }
    }

    TrafficCell {
        objectName: "receivedCell"
        width: cells.rowSlot.columnWidths[7]
        height: cells.height
        text: cells.rowSlot.receivedText
        rowContent: cells.rowContent
    }
    TrafficCell {
        objectName: "sentCell"
        width: cells.rowSlot.columnWidths[8]
        height: cells.height
        text: cells.rowSlot.sentText
        rowContent: cells.rowContent
    }
    TrafficCell {
        objectName: "rateCell"
        width: cells.rowSlot.columnWidths[9]
        height: cells.height
        text: cells.rowSlot.rateText
        lit: cells.rowSlot.isBusy
        rowContent: cells.rowContent
    }
}
