// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskTavrel

// The only page: header, filter bar, the table (or the error view) beside the
// details slot, and the status bar, all over the aurora backdrop. It owns the
// Selection (what is done to the selected socket) that the table's row menu,
// the details panel and the keys share, the one confirmation dialog that its
// destructive actions ask through, the export, the notifications and the
// window's keys.
Item {
    id: page

    required property PortsController controller
    property HistorySettings historySettings: null
    property alias historyPath: historyBrowser.path
    // What the history window shows; the window itself is made when first opened.
    readonly property alias history: historyBrowser
    property Window historyWindow: null

    function showHistory() {
        if (!historyWindow)
            historyWindow = historyWindowComponent.createObject(page, {browser: historyBrowser,
                                                                       historySettings: page.historySettings})
        historyWindow.show()
        historyWindow.raise()
        historyWindow.requestActivate()
    }

    // Chooses a file, then saves the visible rows in it.
    function exportVisible() {
        exportDialog.ask()
    }

    // The keys of the window. A text field keeps the keys it edits with
    // (letters, "/", Delete, Ctrl+C of its own selection), and an open dialog
    // keeps every key: the toolkit's shortcuts do not reach behind a modal
    // popup.
    readonly property Item focusedItem: Window.activeFocusItem
    readonly property bool editingText: focusedItem !== null && focusedItem.readOnly === false

    Shortcut {
        sequences: ["Ctrl+F", "/"]
        onActivated: filterBar.focusSearch()
    }
    Shortcut {
        sequence: "Ctrl+H"
        onActivated: historyBrowser.open()
    }
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        onActivated: page.controller.requestRefresh()
    }
    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: page.controller.hasSelection
        onActivated: selection.copy(Selection.CopySummary)
    }
    Shortcut {
        sequence: "Delete"
        enabled: selection.canTerminate
        onActivated: selection.requestTerminate()
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.controller.hasSelection && !page.editingText
        onActivated: page.controller.clearSelection()
    }

    // The page goes first, so nothing hears of a scan still running.
    Component.onDestruction: controller.dispose()

    HistoryBrowser {
        id: historyBrowser
        onOpenRequested: page.showHistory()
    }

    Component {
        id: historyWindowComponent
        HistoryWindow {}
    }

    Selection {
        id: selection
        objectName: "selection"
        controller: page.controller
        history: historyBrowser
        onNotificationRequested: (text) => toasts.show(text)
        // Exactly one of confirm and cancel answers each question.
        onConfirmationRequested: confirmDialog.ask(selection.confirmIcon, selection.confirmTitle,
                                                   selection.confirmQuestion, selection.confirmLabel,
                                                   () => selection.confirm(), () => selection.cancel())
    }

    ExportFlow {
        id: exportFlow
        controller: page.controller
        onNotificationRequested: (text) => toasts.show(text)
    }

    AuroraBackground {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            FadeSlideIn {
                Layout.fillWidth: true
                duration: 420
                rise: 14

                Header {
                    objectName: "header"
                    anchors.fill: parent
                    controller: page.controller
                    exportBusy: exportFlow.busy
                    onExportRequested: page.exportVisible()
                    onHistoryRequested: historyBrowser.open()
                }
            }

            RightsNotice {
                objectName: "rightsNotice"
                Layout.fillWidth: true
                controller: page.controller
            }

            FadeSlideIn {
                Layout.fillWidth: true
                delay: 90
                duration: 380
                rise: 14

                FilterBar {
                    id: filterBar
                    objectName: "filterBar"
                    anchors.fill: parent
                    controller: page.controller
                }
            }

            Divider { Layout.fillWidth: true }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    PortsTable {
                        anchors.fill: parent
                        controller: page.controller
                        selection: selection
                        visible: !page.controller.hasError
                    }

                    // Created anew each time an error takes the table's place,
                    // so its entrance plays then and only then.
                    Loader {
                        anchors.fill: parent
                        active: page.controller.hasError
                        sourceComponent: ErrorView {
                            objectName: "errorView"
                            controller: page.controller
                        }
                    }
                }

                DetailsSlot {
                    id: detailsSlot
                    objectName: "detailsSlot"
                    Layout.fillHeight: true
                    Layout.preferredWidth: implicitWidth
                    controller: page.controller
                    selection: selection
                }
            }

            Divider { Layout.fillWidth: true }

            StatusBar {
                Layout.fillWidth: true
                controller: page.controller
                history: page.historySettings
            }
        }
    }

    Connections {
        target: page.historySettings
        function onNoticed(text) { toasts.show(text) }
        function onCleared() { historyBrowser.reload() }
    }

    ToastHost {
        id: toasts
        objectName: "toasts"
        anchors.fill: parent
    }

    // The dialogs are made on their first question, not with the page: named
    // by file, their types and modules (the file dialog's above all) are not
    // even loaded before the window's first frame. The page owns what is
    // made, and `ask` keeps the dialog's own signature.
    component OnFirstAsk: QtObject {
        required property url dialog
        property var dialogProperties: ({})
        property QtObject made: null

        function ask(...question) {
            if (!made)
                made = Qt.createComponent(dialog).createObject(page, dialogProperties)
            made.ask(...question)
        }
    }

    OnFirstAsk {
        id: confirmDialog
        dialog: Qt.resolvedUrl("ConfirmDialog.qml")
    }

    OnFirstAsk {
        id: exportDialog
        dialog: Qt.resolvedUrl("ExportDialog.qml")
        dialogProperties: ({flow: exportFlow})
    }
}
