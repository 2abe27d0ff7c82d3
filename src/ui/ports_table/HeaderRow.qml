// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The header strip: the ten column titles, 20 px in from either side. The
// first column is 96 px here against 88 in the rows, so from the second column
// on the titles stand a little right of the row contents. A right-click on it
// opens the menu that hides and shows columns.
Item {
    id: header

    required property PortsController controller

    // The same rule as the rows' (TableColumns), with the header's wider first
    // column; a column hidden or stepped aside is 0 wide and hidden.
    readonly property var widths: TableColumns.headerWidths(cells.width, controller.hiddenColumns)
    readonly property var labels: ["Протокол", "Порт", "Локальный адрес", "Удалённый адрес", "Состояние",
                                   "PID", "Приложение", "Получено", "Отправлено", "Скорость"]

    implicitHeight: 42

    // Below the titles: they take the left button for sorting and let the
    // right one through.
    MouseArea {
        objectName: "headerMenuArea"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: (mouse) => header.openColumnsMenu(mouse.x, mouse.y)
    }

    function openColumnsMenu(x, y) {
        if (!header.columnsMenu)
            header.columnsMenu = columnsMenuComponent.createObject(header, {controller: header.controller,
                                                                            labels: header.labels})
        header.columnsMenu.popup(header, x, y)
    }

    // Made on the first right-click, as the row menu is.
    property ColumnsMenu columnsMenu: null
    Component {
        id: columnsMenuComponent
        ColumnsMenu {}
    }

    Row {
        id: cells
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20

        Repeater {
            model: header.labels.length
            HeaderCell {
                required property int index
                controller: header.controller
                label: header.labels[index]
                column: index
                width: header.widths[index]
                height: cells.height
                visible: width > 0
            }
        }
    }
}
