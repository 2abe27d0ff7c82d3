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
    required property PortRow slot
    // The row's hover state and pointer.
    required property RowContent row

    Item {
        width: cells.slot.columnWidths[0]
        height: cells.height
        visible: width > 0
        Badge {
            objectName: "protocolBadge"
            anchors.fill: parent
            anchors.rightMargin: 10
            text: cells.slot.protocolLabel
            color: cells.slot.isUdp ? Theme.orange : Theme.accentViolet
        }
    }

    Item {
        width: cells.slot.columnWidths[1]
        height: cells.height
        visible: width > 0

        Loader {
            anchors.fill: port
            active: cells.row.highlighted || cells.row.portGlow > 0
            sourceComponent: Glow {
                source: port
                radius: 10
                samples: 21
                color: ThemeMath.at(Theme.accentViolet, 0.4)
                transparentBorder: true
                opacity: cells.row.portGlow
            }
        }

        Text {
            id: port
            objectName: "portText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 10
            text: cells.slot.localPort
            textFormat: Text.PlainText
            font.family: Theme.monoFamily
            font.pixelSize: 14
            font.bold: true
            color: cells.row.highlighted ? Theme.brightLilac : Theme.lightText
            elide: Text.ElideRight
            maximumLineCount: 1
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        CellToolTip { cell: port; pointerOver: cells.row.pointerOver(port) }
    }

    Item {
        width: cells.slot.columnWidths[2]
        height: cells.height
        visible: width > 0
        Mono {
            id: localAddress
            objectName: "localAddress"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 12
            text: cells.slot.localAddress
        }
        CellToolTip { cell: localAddress; pointerOver: cells.row.pointerOver(localAddress) }
    }

    Item {
        width: cells.slot.columnWidths[3]
        height: cells.height
        visible: width > 0
        Mono {
            id: remoteEndpoint
            objectName: "remoteEndpoint"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 12
            text: cells.slot.remoteEndpoint
        }
        CellToolTip { cell: remoteEndpoint; pointerOver: cells.row.pointerOver(remoteEndpoint) }
    }

    Item {
        width: cells.slot.columnWidths[4]
        height: cells.height
        visible: width > 0
        Badge {
            id: stateBadge
            objectName: "stateBadge"
            anchors.fill: parent
            anchors.rightMargin: 12
            text: cells.slot.stateLabel
            color: cells.slot.stateColor
            subtle: true
        }
        CellToolTip { cell: stateBadge.textItem; pointerOver: cells.row.pointerOver(stateBadge) }
    }

    Item {
        width: cells.slot.columnWidths[5]
        height: cells.height
        visible: width > 0
        Mono {
            id: pidText
            objectName: "pidText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 10
            text: cells.slot.pid
            color: Theme.softText
        }
        CellToolTip { cell: pidText; pointerOver: cells.row.pointerOver(pidText) }
    }

    ProcessCell {
        id: processCell
        objectName: "processCell"
        width: cells.slot.columnWidths[6]
        height: cells.height
        processName: cells.slot.processName
        servicesText: cells.slot.servicesText
        hasServices: cells.slot.hasServices
        isSystemProcess: cells.slot.isSystemProcess
        CellToolTip {
            cell: processCell.nameText
            pointerOver: cells.row.pointerOver(processCell.nameText)
        }
        CellToolTip {
            cell: processCell.servicesLine
            pointerOver: cells.row.pointerOver(processCell.servicesLine)
        }
    }
}
