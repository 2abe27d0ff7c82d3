// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The header strip: the seven column titles, 20 px in from either side. The
// first column is 96 px here against 88 in the rows, so from the second column
// on the titles stand a little right of the row contents.
Item {
    id: header

    required property PortsController controller

    // Fixed columns take 96 + 92 + 142 + 78 px; the rest is shared 3 : 3 : 4.
    readonly property real flexUnit: Math.max(0, cells.width - 408) / 10

    implicitHeight: 42

    Row {
        id: cells
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20

        HeaderCell { controller: header.controller; label: "Протокол"; column: 0; width: 96; height: cells.height }
        HeaderCell { controller: header.controller; label: "Порт"; column: 1; width: 92; height: cells.height }
        HeaderCell { controller: header.controller; label: "Локальный адрес"; column: 2; width: 3 * header.flexUnit; height: cells.height }
        HeaderCell { controller: header.controller; label: "Удалённый адрес"; column: 3; width: 3 * header.flexUnit; height: cells.height }
        HeaderCell { controller: header.controller; label: "Состояние"; column: 4; width: 142; height: cells.height }
        HeaderCell { controller: header.controller; label: "PID"; column: 5; width: 78; height: cells.height }
        HeaderCell { controller: header.controller; label: "Приложение"; column: 6; width: 4 * header.flexUnit; height: cells.height }
    }
}
