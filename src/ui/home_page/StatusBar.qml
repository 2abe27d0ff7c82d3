// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import VeskTavrel

// The bottom strip: how many entries are shown, the protocol counts, what the
// last refresh changed, which socket tables a partial scan could not read, and
// when the last scan landed.
Item {
    id: bar

    required property PortsController controller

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

        // Empty after the first scan, which has nothing to compare with.
        StatusText {
            objectName: "scanChangesText"
            visible: text.length > 0
            text: HomeTexts.scanChanges(bar.controller.hasLastChanges, bar.controller.lastNewCount,
                                        bar.controller.lastClosedCount)
        }

        // Empty after a complete scan; it takes the free width either way.
        StatusText {
            objectName: "unreadTablesText"
            Layout.fillWidth: true
            text: HomeTexts.unreadTables(bar.controller.unreadTables)
            color: Theme.orange
            elide: Text.ElideRight
        }

        StatusText {
            objectName: "updatedText"
            text: HomeTexts.updated(bar.controller.lastUpdated, bar.controller.scanDurationMicros)
        }
    }
}
