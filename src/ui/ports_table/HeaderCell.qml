// SPDX-License-Identifier: MIT
import QtQuick
import Qt5Compat.GraphicalEffects
import VeskTavrel

// One column title of the header: shows whether the table is sorted by it and
// which way, and sorts by it on a click.
Item {
    id: cell
    objectName: "headerCell" + column

    required property string label
    // The column's SortColumn value (protocol 0 … process 6).
    required property int column
    required property PortsController controller

    readonly property bool current: controller.sortColumn === column
    readonly property bool hovered: mouse.containsMouse
    readonly property bool ascending: controller.ascending

    Glow {
        anchors.fill: title
        source: title
        radius: 10
        samples: 21
        color: ThemeMath.at(Theme.accentViolet, 0.35)
        transparentBorder: true
        opacity: cell.current ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
    }

    Text {
        id: title
        objectName: "headerTitle"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, cell.width - indicator.width)
        text: cell.label
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: cell.current ? Font.Bold : Font.Medium
        color: cell.current ? Theme.brightLilac : (cell.hovered ? Theme.lightText : Theme.softText)
        elide: Text.ElideRight
        maximumLineCount: 1
        Behavior on color { ColorAnimation { duration: 180 } }
    }

    // The sort arrow takes its place right after the title; other columns keep
    // a small gap there.
    Item {
        id: indicator
        anchors.left: title.right
        anchors.verticalCenter: parent.verticalCenter
        width: cell.current ? 20 : 6
        height: 20
        clip: true
        Behavior on width { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        MaterialIcon {
            objectName: "sortArrow"
            anchors.centerIn: parent
            name: "arrow_drop_up"
            size: 20
            color: Theme.brightLilac
            opacity: cell.current ? 1 : 0
            rotation: cell.ascending ? 0 : 180
            Behavior on opacity { NumberAnimation { duration: 180 } }
            Behavior on rotation { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: cell.controller.sortBy(cell.column)
    }

    CellToolTip { cell: title; pointerOver: mouse.containsMouse }
}
