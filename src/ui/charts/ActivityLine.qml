// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// One small line of recent figures with a faint fill, and its latest figure
// as a tooltip while the pointer rests on it. Draws only when its values change.
Item {
    id: line

    property alias values: spark.values
    property color accent: Theme.accentViolet
    // The latest figure, in words ("Сокеты: 812").
    property string tip

    implicitWidth: 48
    implicitHeight: 24
    Accessible.role: Accessible.Chart
    Accessible.name: tip

    Sparkline {
        id: spark
        objectName: line.objectName + "Spark"
        anchors.fill: parent
        color: line.accent
        fillColor: ThemeMath.at(line.accent, 0.14)
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    LazyToolTip {
        shown: hover.containsMouse
        text: line.tip
        tipName: line.objectName + "Tip"
    }
}
