// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import VeskTavrel

// The bottom strip: how many entries are shown, the protocol counts, what the
// refreshes of the last minute changed, which socket tables a partial scan
// could not read, and when the last good scan landed.
Item {
    id: bar

    required property PortsController controller
    property HistorySettings history: null

    implicitHeight: 34

    component StatusText: Text {
        textFormat: Text.PlainText
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 28

        StatusText {
            objectName: "shownText"
            text: HomeTexts.shown(bar.controller.visibleCount, bar.controller.totalCount)
        }

        StatusText {
            objectName: "protocolCountsText"
            text: HomeTexts.protocolCounts(bar.controller.tcpCount, bar.controller.udpCount)
        }

        // The sums of the last minute, which change slowly enough to read;
        // empty after the first scan, which has nothing to compare with.
        StatusText {
            objectName: "scanChangesText"
            visible: text.length > 0
            text: HomeTexts.recentChanges(bar.controller.recentChangesCover, bar.controller.recentNewCount,
                                          bar.controller.recentClosedCount)
        }

        // Empty after a complete scan; it takes the free width either way.
        StatusText {
            objectName: "unreadTablesText"
            Layout.fillWidth: true
            text: HomeTexts.unreadTables(bar.controller.unreadTables)
            color: Theme.orange
            elide: Text.ElideRight
        }

        // Why the history is paused, or what it had to say.
        HistoryStatus {
            Layout.maximumWidth: bar.width / 3
            history: bar.history
        }

        // When the last good scan landed; empty before there was one.
        StatusText {
            objectName: "updatedText"
            visible: text.length > 0
            text: HomeTexts.updated(bar.controller.lastUpdated, bar.controller.scanDurationMicros,
                                    bar.controller.hasError)
        }
    }
}
