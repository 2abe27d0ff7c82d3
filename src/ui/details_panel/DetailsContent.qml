// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import VeskTavrel

// The panel's content: the header with the process and the close button
// pinned at the top, the actions pinned at the bottom, and between them the
// sections "Сокет", "Процесс" and the other ports of the process, scrolling
// when the window is too low for them. Tab goes through the close button,
// the values and the enabled actions in that order.
Item {
    id: content

    required property DetailsPresenter presenter
    required property Selection selection

    DetailsHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        presenter: content.presenter
        selection: content.selection
    }

    Flickable {
        id: scroller
        objectName: "detailsScroller"
        anchors.top: header.bottom
        anchors.topMargin: 14
        anchors.bottom: actionBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: width
        contentHeight: column.implicitHeight + 12
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ThemedScrollBar {}

        // Brings a value that Tab reached into view.
        function reveal(item) {
            const top = item.mapToItem(column, 0, 0).y + column.y
            const bottom = top + item.height
            // Room for the focus ring around it as well.
            const margin = 12
            if (top - margin < contentY)
                contentY = Math.max(0, top - margin)
            else if (bottom + margin > contentY + height)
                contentY = Math.min(contentHeight - height, bottom + margin - height)
        }

        Column {
            id: column
            x: 20
            y: 4
            width: scroller.width - 40
            spacing: 18

            SocketSection { width: column.width; presenter: content.presenter; valueMenu: valueMenu }
            ProcessSection { width: column.width; presenter: content.presenter; valueMenu: valueMenu }
            OtherPortsSection { width: column.width; presenter: content.presenter }
        }
    }

    Connections {
        target: content.Window.window
        function onActiveFocusItemChanged() {
            const focused = content.Window.activeFocusItem
            for (let item = focused; item; item = item.parent) {
                if (item === column) {
                    scroller.reveal(focused)
                    return
                }
            }
        }
    }

    // Always in view: pinned to the panel's bottom edge, paired up where the
    // panel is low.
    ActionsSection {
        id: actionBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        compact: content.height < 600
        selection: content.selection
    }

    ValueMenu { id: valueMenu }
}
