// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A glow that breathes around a small round element while `active`. The
// breath starts the first time the glow is shown and keeps its pace from then
// on: its phase is read off the clock, so switching the glow off drops it at
// once and switching it on again resumes at the phase the breath has reached
// meanwhile. It is a decoration, so it also holds still while its window is
// not the active window or is minimized, and picks up the clock's phase again
// when the window comes back. When the user has left the program alone for a
// while (InputRest), the breath runs down to its low point and holds there;
// the next input starts it again from that point. While it holds still it
// costs the window no frames.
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
    readonly property bool userResting: InputRest.resting
    // The low point the breath is running down to while the user rests;
    // negative when it is not coming to rest.
    property real restAt: -1
    // Whether the breath has come to rest, until the next input.
    property bool settled: false
    // Whether the breath moves now: shown, in the active window, not minimized,
    // not at rest.
    readonly property bool moving: active && Window.active
                                   && Window.visibility !== Window.Minimized && !settled

    implicitWidth: contentHolder.children.length > 0 ? contentHolder.children[0].implicitWidth : 0
    implicitHeight: contentHolder.children.length > 0 ? contentHolder.children[0].implicitHeight : 0

    function begin() {
        if (startedAt < 0)
            startedAt = Date.now()
    }

    function followClock() {
        begin()
        elapsed = Date.now() - startedAt
    }

    // One step of the breath; while the user rests, one step of its way down.
    function step() {
        begin()
        if (userResting && restAt < 0) {
            // Rising, it turns where it stands: the same height on the way
            // down, from where the clock goes on.
            const twin = ThemeMath.pulseFallingTwin(elapsed)
            startedAt -= twin - elapsed
            restAt = ThemeMath.pulseLowAhead(twin)
        }
        const clock = Date.now() - startedAt
        if (userResting && clock >= restAt) {
            elapsed = restAt
            settled = true
            return
        }
        elapsed = clock
    }

    onActiveChanged: if (active) begin()
    onMovingChanged: {
        if (!moving)
            return
        restAt = -1
        followClock()
    }
    onUserRestingChanged: {
        if (userResting) {
            if (moving)
                step()
            return
        }
        restAt = -1
        if (settled) {
            // Picks up from the low point it rests at: the clock moves on
            // from there.
            startedAt = Date.now() - elapsed
            settled = false
        }
    }
    Component.onCompleted: {
        if (active)
            begin()
        if (moving)
            followClock()
    }

    // The breath is slow (12 px of blur and 45 % of alpha each way in
    // 1600 ms), so it steps fewer times a second than the window may draw:
    // each step is a frame of the whole window.
    Timer {
        interval: ThemeMath.pulseStepMs
        repeat: true
        running: pulse.moving
        onTriggered: pulse.step()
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
