// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The change marks of a row, drawn under its content so the texts stay as
// they are: a socket new since the last refresh carries a green tint that
// fades out over the model's newTintMs after the socket was seen; a socket
// that closed is tinted in the danger red while its row fades out over the
// model's closeFadeMs (closeFade, which the row's opacity follows), after
// which the model removes the row.
Rectangle {
    id: tint
    objectName: "changeTint"

    // When the model first saw the socket (ms since the epoch), 0 for none.
    required property real newSince
    required property bool closing
    // How far the row's entrance has come: a new row's tint shows with it.
    property real entrance: 1

    // 0 shown, 1 gone: runs while the socket's row is closing.
    property real closeFade: 0
    // 1 just after the socket came, 0 once the tint has faded.
    property real newTint: 0

    radius: 12
    visible: newTint > 0 || closeFade > 0
    opacity: closeFade > 0 ? 1 : entrance
    readonly property real closeLevel: Math.min(1, closeFade * 4)
    color: closeFade > 0 ? ThemeMath.at(Theme.dangerRed, 0.24 * closeLevel)
                         : ThemeMath.at(Theme.green, 0.20 * newTint)
    border.width: 1
    border.color: closeFade > 0 ? ThemeMath.at(Theme.dangerRed, 0.70 * closeLevel)
                                : ThemeMath.at(Theme.green, 0.60 * newTint)

    function startNewTint() {
        newFade.stop()
        const tintMs = RowTimings.newTintMs
        const age = newSince > 0 ? Date.now() - newSince : tintMs
        if (age >= tintMs) {
            newTint = 0
            return
        }
        newTint = 1 - Math.max(0, age) / tintMs
        newFade.from = newTint
        newFade.duration = tintMs - Math.max(0, age)
        newFade.start()
    }
    onNewSinceChanged: startNewTint()
    // A row rewritten in place (a search, a sort) may have been closing: it
    // now shows another socket, whole.
    onClosingChanged: {
        if (closing) {
            closeAnimation.restart()
        } else {
            closeAnimation.stop()
            closeFade = 0
        }
    }
    Component.onCompleted: {
        startNewTint()
        if (closing)
            closeAnimation.restart()
    }

    NumberAnimation {
        id: closeAnimation
        target: tint
        property: "closeFade"
        from: 0
        to: 1
        duration: RowTimings.closeFadeMs
        easing.type: Easing.Linear
    }

    NumberAnimation {
        id: newFade
        target: tint
        property: "newTint"
        to: 0
        easing.type: Easing.Linear
    }
}
