// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A glow that breathes around a small round element while `active`. The
// breath starts the first time the glow is shown and keeps its pace from then
// on, so switching the glow off drops it at once and switching it on again
// resumes at the phase the breath has reached meanwhile. While the glow is off
// nothing animates: the phase is read off the clock when it shows again, so an
// unseen breath costs the window no frames.
Item {
    id: pulse

    default property alias content: contentHolder.data
    property color color: Theme.accentViolet
    property bool active: false

    // Milliseconds of breathing, and the driver (0..1) they give.
    property real elapsed: 0
    readonly property real driver: ThemeMath.pulseDriver(elapsed)
    // Wall-clock time at which the breath began; negative until first shown.
    property real startedAt: -1
    readonly property bool breathing: startedAt >= 0

    implicitWidth: contentHolder.children.length > 0 ? contentHolder.children[0].implicitWidth : 0
    implicitHeight: contentHolder.children.length > 0 ? contentHolder.children[0].implicitHeight : 0

    function show() {
        const now = Date.now()
        if (startedAt < 0)
            startedAt = now
        elapsed = now - startedAt
        breath.from = elapsed
        breath.to = elapsed + 3200
        breath.restart()
    }

    onActiveChanged: active ? show() : breath.stop()
    Component.onCompleted: if (active) show()

    // One breath, in and out over 3200 ms, repeated while the glow shows.
    NumberAnimation {
        id: breath
        target: pulse
        property: "elapsed"
        duration: 3200
        loops: Animation.Infinite
    }

    GlowShadow {
        objectName: "pulseGlow"
        target: contentHolder
        round: true
        tint: pulse.color
        blur: ThemeMath.pulseBlur(pulse.driver)
        alpha: ThemeMath.pulseAlpha(pulse.driver)
        visible: pulse.active
    }

    Item {
        id: contentHolder
        anchors.fill: parent
    }
}
