// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The round "×" of the panel's header: a click, Enter, Return or Space closes
// the panel (the selection is cleared).
Item {
    id: closeButton
    objectName: "closeButton"

    signal activated()

    width: 34
    height: 34
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            closeButton.activated()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: closeMouse.containsMouse || closeButton.activeFocus
               ? ThemeMath.at(Theme.surfaceContainerHighest, 0.9)
               : ThemeMath.at(Theme.surfaceContainerHighest, 0)
        border.width: closeButton.activeFocus ? 2 : 0
        border.color: Theme.accentViolet
        Behavior on color { ColorAnimation { duration: 150 } }
    }

    MaterialIcon {
        anchors.centerIn: parent
        name: "close"
        size: 20
        color: closeMouse.containsMouse || closeButton.activeFocus ? Theme.lightText : Theme.softText
    }

    MouseArea {
        id: closeMouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: closeButton.activated()
    }

    ThemedToolTip {
        objectName: "closeToolTip"
        visible: closeMouse.containsMouse || closeButton.activeFocus
        text: "Закрыть панель"
    }
}
