// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import VeskTavrel

// The history of every socket, in a window of its own: the toolbar that
// chooses the lives, their list newest first and the selected life's
// details, on the right where the window is wide and under the list where it
// is not. The browser reads the file only while the window is shown.
ApplicationWindow {
    id: historyWindow

    required property HistoryBrowser browser
    // How much history is kept, and why it is paused; null where none is written.
    property HistorySettings historySettings: null

    readonly property bool detailsBeside: width >= 1180
    readonly property bool detailsShown: browser.selectedRow >= 0

    title: "История — Vesk Tavrel"
    width: 1240
    height: 720
    minimumWidth: 760
    minimumHeight: 480
    color: Theme.windowBackground

    Material.theme: Material.Dark
    Material.accent: Theme.accentViolet
    Material.primary: Theme.accentViolet
    Material.background: Theme.windowBackground
    Material.foreground: Theme.lightText
    font.family: Theme.fontFamily

    Binding {
        target: historyWindow.browser
        property: "active"
        value: historyWindow.visible
    }

    Shortcut {
        sequence: "Escape"
        onActivated: historyWindow.close()
    }

    AuroraBackground {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            HistoryToolbar {
                objectName: "historyToolbar"
                Layout.fillWidth: true
                browser: historyWindow.browser
                historySettings: historyWindow.historySettings
            }

            Divider { Layout.fillWidth: true }

            GridLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                columns: historyWindow.detailsBeside ? 2 : 1
                rowSpacing: 0
                columnSpacing: 0

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    HistoryHeaderRow {
                        id: headerRow
                        objectName: "historyHeaderRow"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                    }

                    ListView {
                        id: list
                        objectName: "historyList"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: headerRow.bottom
                        anchors.bottom: parent.bottom
                        clip: true
                        model: historyWindow.browser.lives
                        boundsBehavior: Flickable.StopAtBounds
                        keyNavigationEnabled: true
                        focus: true
                        currentIndex: -1
                        highlightMoveDuration: 0
                        ScrollBar.vertical: ThemedScrollBar {}

                        onCurrentIndexChanged: historyWindow.browser.selectedRow = currentIndex

                        Connections {
                            target: historyWindow.browser
                            function onSelectionChanged() {
                                list.currentIndex = historyWindow.browser.selectedRow
                            }
                        }

                        delegate: HistoryRow {
                            width: list.width
                            columns: headerRow.columns
                            selected: ListView.isCurrentItem
                            onClicked: {
                                list.forceActiveFocus()
                                list.currentIndex = index
                            }
                        }
                    }

                    Column {
                        objectName: "historyEmptyState"
                        anchors.centerIn: parent
                        spacing: 12
                        visible: list.count === 0 && !historyWindow.browser.lives.loading

                        MaterialIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: historyWindow.browser.lives.errorText.length > 0 ? "error_outline" : "history"
                            size: 40
                            color: Theme.softText
                        }
                        Text {
                            objectName: "historyEmptyText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: historyWindow.browser.lives.errorText.length > 0
                                  ? historyWindow.browser.lives.errorText : historyWindow.browser.emptyText
                            textFormat: Text.PlainText
                            color: Theme.lightText
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                    }
                }

                HistoryDetails {
                    objectName: "historyDetails"
                    visible: historyWindow.detailsShown
                    browser: historyWindow.browser
                    beside: historyWindow.detailsBeside
                    Layout.fillHeight: historyWindow.detailsBeside
                    Layout.fillWidth: !historyWindow.detailsBeside
                    Layout.preferredWidth: 360
                    // Under the list, it leaves the list the larger part of a low window.
                    Layout.preferredHeight: Math.min(220, historyWindow.height * 0.36)
                }
            }
        }
    }
}
