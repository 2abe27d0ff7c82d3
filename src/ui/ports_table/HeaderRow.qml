// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The header strip: the seven column titles, 20 px in from either side. The
// first column is 96 px here against 88 in the rows, so from the second column
// on the titles stand a little right of the row contents.
Item {
    id: header

    required property PortsController controller

    // The same rule as the rows' (TableColumns), with the header's wider first
    // column; a column that stepped aside is 0 wide and hidden.
    readonly property var widths: TableColumns.headerWidths(cells.width)

    implicitHeight: 42

    Row {
        id: cells
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20

        HeaderCell { controller: header.controller; label: "Протокол"; column: 0; width: header.widths[0]; height: cells.height; visible: width > 0 }
        HeaderCell { controller: header.controller; label: "Порт"; column: 1; width: header.widths[1]; height: cells.height; visible: width > 0 }
        HeaderCell { controller: header.controller; label: "Локальный адрес"; column: 2; width: header.widths[2]; height: cells.height; visible: width > 0 }
        HeaderCell { controller: header.controller; label: "Удалённый адрес"; column: 3; width: header.widths[3]; height: cells.height; visible: width > 0 }
        HeaderCell { controller: header.controller; label: "Состояние"; column: 4; width: header.widths[4]; height: cells.height; visible: width > 0 }
        HeaderCell { controller: header.controller; label: "PID"; column: 5; width: header.widths[5]; height: cells.height; visible: width > 0 }
        HeaderCell { controller: header.controller; label: "Приложение"; column: 6; width: header.widths[6]; height: cells.height; visible: width > 0 }
    }
}
