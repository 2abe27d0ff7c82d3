// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import VeskTavrel

// What the list shows: the span chips and a from–to of the user's own on the
// first line; the search, the chip of the port or process held fixed and the
// settings slot at the right end on the second. Every control shows a
// browser value and sets one.
Item {
    id: bar

    required property HistoryBrowser browser
    // The place at the right end of the second line for the history's
    // settings (retention, clearing), given by whoever opens the window.
    property HistorySettings historySettings: null

    readonly property int margin: 20

    implicitHeight: lines.implicitHeight + 24

    ColumnLayout {
        id: lines
        x: bar.margin
        y: 12
        width: bar.width - 2 * bar.margin
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: bar.browser.spanLabels

                FilterChip {
                    required property int index
                    required property string modelData
                    objectName: "spanChip" + index
                    label: modelData
                    active: bar.browser.span === index
                    onToggled: bar.browser.span = index
                }
            }

            Item { Layout.fillWidth: true }

            Text {
                text: "с"
                textFormat: Text.PlainText
                color: Theme.softText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
            }
            MomentField {
                objectName: "fromField"
                text: bar.browser.fromText
                valid: bar.browser.fromValid
                onTextEdited: bar.browser.fromText = text
            }
            Text {
                text: "по"
                textFormat: Text.PlainText
                color: Theme.softText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
            }
            MomentField {
                objectName: "toField"
                text: bar.browser.toText
                valid: bar.browser.toValid
                onTextEdited: bar.browser.toText = text
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            ThemedTextField {
                id: search
                objectName: "historySearchField"
                Layout.preferredWidth: 320
                Layout.minimumWidth: 200
                Layout.fillWidth: false
                dense: true
                leftPadding: 33
                placeholderText: "Порт, процесс, PID, адрес, служба…"
                text: bar.browser.searchText
                onTextEdited: bar.browser.searchText = text

                MaterialIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 18
                    color: Theme.mutedText
                }
            }

            ProcessChip {
                objectName: "fixedFilterChip"
                visible: bar.browser.fixedText.length > 0
                label: bar.browser.fixedText
                icon: bar.browser.fixedIsPort ? "settings_ethernet" : "memory"
                removeHint: "Показать все сокеты"
                onRemoveRequested: bar.browser.clearFixed()
            }

            Item { Layout.fillWidth: true }

            HistoryStatus {
                Layout.maximumWidth: bar.width / 3
                history: bar.historySettings
            }

            HistorySettingsButton {
                visible: history !== null
                history: bar.historySettings
            }
        }
    }
}
