// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import VeskTavrel

// The only page: header, filter bar, the table (or the error view) beside the
// details slot, and the status bar, all over the aurora backdrop. It owns the
// terminate flow and the notifications.
Item {
    id: page

    required property PortsController controller

    // Asks for confirmation, then ends the process, only if it is still the
    // one started at `startTime`; the outcome comes back as a notification.
    function terminate(pid, processName, startTime) {
        terminateDialog.ask(pid, processName, startTime)
    }

    // The page goes first, so nothing hears of a scan still running.
    Component.onDestruction: controller.dispose()

    TerminateFlow {
        id: terminateFlow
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
                    anchors.fill: parent
                    controller: page.controller
                }
            }

            FadeSlideIn {
                Layout.fillWidth: true
                delay: 90
                duration: 380
                rise: 14

                FilterBar {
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
                        visible: !page.controller.hasError
                        onNotificationRequested: (text) => toasts.show(text)
                        onTerminateRequested: {
                            if (page.controller.hasSelection)
                                page.terminate(terminateFlow.selectedPid(), terminateFlow.selectedName(),
                                               terminateFlow.selectedStartTime())
                        }
                    }

                    // Created anew each time an error takes the table's place,
                    // so its entrance plays then and only then.
                    Loader {
                        anchors.fill: parent
                        active: page.controller.hasError
                        sourceComponent: ErrorView {
                            objectName: "errorView"
                            message: page.controller.error
                        }
                    }
                }

                DetailsSlot {
                    objectName: "detailsSlot"
                    Layout.fillHeight: true
                    Layout.preferredWidth: implicitWidth
                    controller: page.controller
                    onCloseRequested: page.controller.clearSelection()
                    onTerminateRequested: {
                        if (page.controller.hasSelection)
                            page.terminate(terminateFlow.selectedPid(), terminateFlow.selectedName(),
                                           terminateFlow.selectedStartTime())
                    }
                    onNotificationRequested: (text) => toasts.show(text)
                }
            }

            Divider { Layout.fillWidth: true }

            StatusBar {
                Layout.fillWidth: true
                controller: page.controller
            }
        }
    }

    ToastHost {
        id: toasts
        objectName: "toasts"
        anchors.fill: parent
    }

    TerminateDialog {
        id: terminateDialog
        onConfirmed: (pid, processName, startTime) => terminateFlow.run(pid, processName, startTime)
    }
}
