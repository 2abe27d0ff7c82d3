// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import VeskTavrel

// The history's word in the status bar: why it is paused, for as long as it
// is, or the writer's last notice (a damaged file moved aside, a newer file
// opened read-only) until the user closes it. Nothing while all is well.
RowLayout {
    id: status

    property HistorySettings history: null

    readonly property string text: !history ? "" : history.paused ? history.pauseReason : history.notice

    visible: text.length > 0
    spacing: 6

    MaterialIcon {
        name: status.history && status.history.paused ? "pause_circle" : "info"
        size: 14
        color: Theme.orange
    }

    Text {
        objectName: "historyStatusText"
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        text: status.text
        textFormat: Text.PlainText
        color: Theme.orange
        font.family: Theme.fontFamily
        font.pixelSize: 12
        elide: Text.ElideRight

        LazyToolTip {
            text: parent.text
            shown: parent.truncated && hover.hovered
        }

        HoverHandler { id: hover }
    }

    // A notice is read once; a pause lasts as long as its cause.
    MaterialIcon {
        objectName: "historyNoticeClose"
        visible: status.history !== null && !status.history.paused
        name: "close"
        size: 14
        color: closeHover.hovered ? Theme.lightText : Theme.mutedText

        HoverHandler { id: closeHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: status.history.dismissNotice() }
    }
}
