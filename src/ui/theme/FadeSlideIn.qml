// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// The entrance of a view: after `delay` it fades in while rising `rise`
// pixels into place over `duration`, eased out. It plays once per creation;
// a view that must replay it is created anew (for example by a Loader or a
// delegate keyed by its identity). Invisible during its delay; a view removed
// before its delay ends never starts.
Item {
    id: entrance

    default property alias content: contentHolder.data
    property int delay: 0
    property int duration: 380
    property real rise: 14

    // The driver runs linearly from 0 to 1; the drawn progress is eased.
    property real driver: 0
    readonly property real progress: ThemeMath.easeOutCubic(driver)
    readonly property bool running: driverAnimation.running || delayTimer.running

    implicitWidth: contentHolder.children.length > 0 ? contentHolder.children[0].implicitWidth : 0
    implicitHeight: contentHolder.children.length > 0 ? contentHolder.children[0].implicitHeight : 0

    Item {
        id: contentHolder
        objectName: "fadeSlideContent"
        anchors.fill: parent
        opacity: entrance.progress
        visible: entrance.progress > 0
        transform: Translate { y: entrance.rise * (1 - entrance.progress) }
    }

    NumberAnimation {
        id: driverAnimation
        target: entrance
        property: "driver"
        from: 0
        to: 1
        duration: entrance.duration
        easing.type: Easing.Linear
    }

    Timer {
        id: delayTimer
        interval: entrance.delay
        repeat: false
        onTriggered: driverAnimation.start()
    }

    Component.onCompleted: {
        if (delay > 0)
            delayTimer.start()
        else
            driverAnimation.start()
    }
}
