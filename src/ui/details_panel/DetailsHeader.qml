// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The panel's header: the process tile, name, pid and the mark of a socket or
// process that is gone, and the button that closes the panel.
Item {
    id: header
    objectName: "panelHeader"

    required property DetailsPresenter presenter
    required property Selection selection

    height: 44

    GlowShadow {
        target: tile
        radius: tile.radius
        tint: Theme.accentViolet
        blur: 20
        alpha: 0.35
    }

    Rectangle {
        id: tile
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 42
        height: 42
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0; color: ThemeMath.at(Theme.deepViolet, 0.55) }
            GradientStop { position: 1; color: ThemeMath.at(Theme.darkViolet, 0.65) }
        }
        border.width: 1
        border.color: ThemeMath.at(Theme.accentViolet, 0.45)

        MaterialIcon {
            anchors.centerIn: parent
            name: "terminal"
            size: 22
            color: Theme.brightLilac
        }
    }

    Column {
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: closeButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            objectName: "panelProcessName"
            width: parent.width
            text: header.presenter.processName
            textFormat: Text.PlainText
            color: Theme.lightText
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Row {
            width: parent.width
            spacing: 8

            Text {
                id: pidLine
                objectName: "panelPid"
                anchors.verticalCenter: parent.verticalCenter
                text: header.presenter.pidText
                textFormat: Text.PlainText
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }

            // "Сокет закрыт" in orange, "Процесс завершён" in red.
            Rectangle {
                id: presenceMark
                objectName: "presenceMark"
                readonly property color tone: header.presenter.processGone ? Theme.dangerRed : Theme.orange
                readonly property string text: header.presenter.presenceMark
                visible: text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(markText.implicitWidth + 14, parent.width - pidLine.width - parent.spacing)
                height: 18
                radius: 9
                color: ThemeMath.at(tone, 0.16)
                border.width: 1
                border.color: ThemeMath.at(tone, 0.5)

                Text {
                    id: markText
                    anchors.fill: parent
                    anchors.leftMargin: 7
                    anchors.rightMargin: 7
                    text: presenceMark.text
                    textFormat: Text.PlainText
                    color: presenceMark.tone
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }

                HoverHandler { id: markHover }

                ThemedToolTip {
                    objectName: "presenceToolTip"
                    visible: markHover.hovered
                    text: header.presenter.presenceHint
                }
            }
        }
    }

    PanelCloseButton {
        id: closeButton
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        onActivated: header.selection.clear()
    }
}
