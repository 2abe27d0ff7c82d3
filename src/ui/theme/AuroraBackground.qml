// SPDX-License-Identifier: MIT
import QtQuick
import Qt5Compat.GraphicalEffects
import VeskTavrel

// The static backdrop of the home page: a diagonal three-tone gradient and two
// large soft blobs hanging over its top-left and bottom-right corners. The
// content given to it is drawn on top and fills the same area.
Item {
    id: aurora

    default property alias content: contentHolder.data

    clip: true

    component Blob: RadialGradient {
        property color tint

        width: 520
        height: 520
        horizontalRadius: 260
        verticalRadius: 260
        // Drawn by its shader each frame rather than kept in an offscreen
        // layer, which would cost a texture to fill before the first frame.
        cached: false
        // A radial gradient fills its whole box; past the rim it keeps the
        // last stop, which is fully transparent.
        gradient: Gradient {
            GradientStop { position: 0.0; color: tint }
            GradientStop { position: 1.0; color: ThemeMath.at(tint, 0) }
        }
    }

    // The diagonal gradient, from the top-left corner to the bottom-right one:
    // a plain vertical gradient in a square as long as the diagonal, turned so
    // that its axis lies along it. The corners' lines of equal colour then
    // pass through the box's corners, and the square covers the box whatever
    // its shape. Drawn straight from its vertices: an effect would first fill
    // an offscreen texture of the window's whole size.
    Rectangle {
        readonly property real diagonal: Math.sqrt(aurora.width * aurora.width + aurora.height * aurora.height)

        width: diagonal
        height: diagonal
        x: (aurora.width - width) / 2
        y: (aurora.height - height) / 2
        rotation: Math.atan2(aurora.height, aurora.width) * 180 / Math.PI - 90
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#FF130E20" }
            GradientStop { position: 0.5; color: Theme.windowBackground }
            GradientStop { position: 1.0; color: "#FF0B0813" }
        }
    }

    Blob {
        objectName: "auroraTopBlob"
        tint: ThemeMath.at(Theme.deepViolet, 0.30)
        x: -180
        y: -160
    }

    Blob {
        objectName: "auroraBottomBlob"
        tint: ThemeMath.at(Theme.darkViolet, 0.34)
        x: aurora.width + 220 - width
        y: aurora.height + 200 - height
    }

    Item {
        id: contentHolder
        anchors.fill: parent
    }
}
