// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects

// The least a window of this look costs: Material, dark, the program's size,
// and one glow around one box. Nothing else, so its first frame is the floor
// that the program's own first frame is compared with.
ApplicationWindow {
    width: 1360
    height: 820
    visible: true
    color: "#FF0F0B1A"

    Material.theme: Material.Dark
    Material.accent: "#FFB794F6"

    RectangularGlow {
        anchors.fill: box
        glowRadius: 12
        spread: 0
        color: "#4DB794F6"
        cornerRadius: box.radius + glowRadius
    }

    Rectangle {
        id: box
        anchors.centerIn: parent
        width: 240
        height: 120
        radius: 12
        color: "#FF1A1430"
    }
}
