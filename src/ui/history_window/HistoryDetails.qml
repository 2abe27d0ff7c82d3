// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The selected life's fields, each label over its value: one column beside
// the list, two or three under it.
Rectangle {
    id: panel

    required property HistoryBrowser browser
    property bool beside: true

    color: ThemeMath.at(Theme.surfaceContainerLow, 0.85)

    Divider {
        vertical: panel.beside
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: panel.beside ? parent.bottom : undefined
        anchors.right: panel.beside ? undefined : parent.right
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        contentHeight: fields.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ThemedScrollBar {}

        Grid {
            id: fields
            width: flick.width - 12
            columns: panel.beside ? 1 : width >= 680 ? 3 : 2
            columnSpacing: 20
            rowSpacing: 12

            Repeater {
                model: panel.browser.details

                Field {
                    required property var modelData
                    objectName: "historyField"
                    width: (fields.width - (fields.columns - 1) * fields.columnSpacing) / fields.columns
                    label: modelData.label
                    value: modelData.value
                    multiline: modelData.wraps
                }
            }
        }
    }
}
