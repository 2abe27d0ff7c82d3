// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A traffic figure of a row ("1,5 МБ", "12 КБ/с"), or why there is none.
// A figure that moved since the last refresh is lit.
Item {
    id: cell

    required property string text
    required property Item rowContent
    property bool lit: false

    visible: width > 0

    Mono {
        id: figure
        objectName: "trafficText"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 10
        text: cell.text
        color: cell.lit ? Theme.brightLilac : Theme.softText
    }
    CellToolTip { cell: figure; pointerOver: cell.rowContent.pointerOver(figure) }
}
