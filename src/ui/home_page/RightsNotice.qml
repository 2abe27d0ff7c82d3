// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// One line under the header that says what the missing rights hide, where the
// system hides something (Linux without root: the owners of other users'
// sockets). The rights are known from the start, whatever the scans do.
Item {
    id: notice

    required property PortsController controller

    readonly property string text: HomeTexts.rightsNotice(controller.elevated)

    visible: text.length > 0
    implicitHeight: visible ? 30 : 0

    Rectangle {
        anchors.fill: parent
        color: ThemeMath.at(Theme.orange, 0.08)

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.hairline
        }
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "info_outline"
            size: 16
            color: Theme.orange
        }

        Text {
            objectName: "rightsNoticeText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            text: notice.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.softText
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
