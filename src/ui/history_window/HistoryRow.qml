// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// One life of the list: its texts in the header's columns, a life still open
// marked by its "открыт" in green.
Item {
    id: row
    objectName: "historyRow"

    required property int index
    required property string opened
    required property string closed
    required property string duration
    required property string protocol
    required property string local
    required property string remote
    required property string process
    required property string closeKind
    required property bool isOpen

    property var columns: []
    property bool selected: false

    signal clicked()

    implicitHeight: 32

    Rectangle {
        anchors.fill: parent
        color: row.selected ? Theme.chipSelectedFill
                            : mouse.containsMouse ? ThemeMath.at(Theme.surfaceContainerHigh, 0.7)
                                                  : row.index % 2 ? ThemeMath.at(Theme.surfaceContainerLow, 0.35)
                                                                  : "transparent"
    }

    Row {
        x: 12
        height: parent.height

        Repeater {
            model: row.columns

            Text {
                required property var modelData
                objectName: "historyCell_" + modelData.key
                width: modelData.width
                height: parent.height
                rightPadding: 10
                text: row[modelData.key]
                textFormat: Text.PlainText
                color: modelData.key === "closed" && row.isOpen ? Theme.green : Theme.lightText
                font.family: modelData.mono ? Theme.monoFamily : Theme.fontFamily
                font.pixelSize: Theme.bodySize
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked()
    }
}
