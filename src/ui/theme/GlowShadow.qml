// SPDX-License-Identifier: MIT
import QtQuick
import Qt5Compat.GraphicalEffects
import VeskTavrel

// The glow: one shadow with no offset and no spread around a box or a circle,
// in `color` with its alpha replaced by `alpha`, blurred over `blur` pixels.
// Declare it before the box it lights so that it is drawn beneath it.
RectangularGlow {
    id: glow

    required property Item target
    property color tint: Theme.accentViolet
    property real blur: 12
    property real alpha: 0.3
    // The box's corner radius; a circle passes half its size (see `round`).
    property real radius: 0
    property bool round: false

    x: target ? target.x : 0
    y: target ? target.y : 0
    width: target ? target.width : 0
    height: target ? target.height : 0
    glowRadius: blur
    spread: 0
    color: ThemeMath.glowColor(tint, alpha)
    cornerRadius: (round ? Math.min(width, height) / 2 : radius) + glowRadius
    visible: alpha > 0 && blur > 0
    cached: false

    // Not cached, the effect still keeps an unseen, live texture source over
    // its shader. Whenever the glow changes size (an animated blur), that
    // source asks for one more frame after the frame that shows the change,
    // so every step of a breath or a hover cost two frames of the whole
    // window. It is never drawn; without a source item it asks for nothing.
    Component.onCompleted: {
        for (let i = 0; i < children.length; ++i) {
            if (children[i] instanceof ShaderEffectSource)
                children[i].sourceItem = null
        }
    }
}
