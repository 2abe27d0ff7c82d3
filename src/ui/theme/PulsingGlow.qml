// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A glow that breathes around a small round element while `active`. The
// breath starts the first time the glow is shown and then never stops, so
// switching the glow off drops it at once and switching it on again resumes
// at the current phase.
Item {
    id: pulse

    default property alias content: contentHolder.data
    property color color: Theme.accentViolet
    property bool active: false

    property real driver: 0
    property bool started: false
    readonly property bool breathing: breath.running

    implicitWidth: contentHolder.children.length > 0 ? contentHolder.children[0].implicitWidth : 0
    implicitHeight: contentHolder.children.length > 0 ? contentHolder.children[0].implicitHeight : 0

    onActiveChanged: if (active) started = true
    Component.onCompleted: if (active) started = true

    SequentialAnimation {
        id: breath
        running: pulse.started
        loops: Animation.Infinite
        NumberAnimation { target: pulse; property: "driver"; from: 0; to: 1; duration: 1600; easing.type: Easing.Linear }
        NumberAnimation { target: pulse; property: "driver"; from: 1; to: 0; duration: 1600; easing.type: Easing.Linear }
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
