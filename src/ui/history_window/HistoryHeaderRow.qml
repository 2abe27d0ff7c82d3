// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The list's column titles, and the columns themselves: which fit and how
// wide each is. Times, the duration and the protocol keep their widths; the
// endpoints and the process share the rest; how the end was seen is left to
// the details where the list is narrow, and so is the closing time (the
// duration tells it).
Item {
    id: header

    readonly property int sideMargin: 12
    readonly property var definitions: [
        { key: "opened", title: "Открыт", fixed: 160, mono: true },
        { key: "closed", title: "Закрыт", fixed: 160, mono: true, from: 900 },
        { key: "duration", title: "Длительность", fixed: 112, mono: false },
        { key: "protocol", title: "Протокол", fixed: 80, mono: false },
        { key: "local", title: "Локальный адрес", weight: 1, mono: true },
        { key: "remote", title: "Удалённый адрес", weight: 1, mono: true },
        { key: "process", title: "Процесс", weight: 1, mono: false },
        { key: "closeKind", title: "Закрытие", fixed: 180, mono: false, from: 1040 }
    ]
    readonly property var columns: {
        const shown = definitions.filter(column => !column.from || width >= column.from)
        let fixed = 0
        let weights = 0
        for (const column of shown) {
            fixed += column.fixed || 0
            weights += column.weight || 0
        }
        const free = Math.max(0, width - 2 * sideMargin - fixed)
        return shown.map(column => Object.assign({}, column, {
            width: column.fixed ? column.fixed : Math.floor(free * column.weight / weights)
        }))
    }

    implicitHeight: 34

    Rectangle {
        anchors.fill: parent
        color: ThemeMath.at(Theme.surfaceContainerLow, 0.6)
    }

    Row {
        x: header.sideMargin
        height: parent.height

        Repeater {
            model: header.columns

            Text {
                required property var modelData
                width: modelData.width
                height: parent.height
                rightPadding: 10
                text: modelData.title
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }

    Divider {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
