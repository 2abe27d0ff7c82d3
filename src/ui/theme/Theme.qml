// SPDX-License-Identifier: MIT
pragma Singleton
import QtQuick
import VeskTavrel

// The dark violet palette and the looks of the standard controls. Colours
// "at N %" are computed with ThemeMath.at.
QtObject {
    // Palette roles; the "on" roles are named textOn… because QML reads a
    // property called onX as a signal handler.
    readonly property color primary: "#FFB794F6"
    readonly property color textOnPrimary: "#FF1A1030"
    readonly property color primaryContainer: "#FF2E1F52"
    readonly property color textOnPrimaryContainer: "#FFD6BCFA"
    readonly property color secondary: "#FFD6BCFA"
    readonly property color textOnSecondary: "#FF1A1030"
    readonly property color error: "#FFFC8181"
    readonly property color textOnError: "#FF2A0E12"
    readonly property color surface: "#FF171223"
    readonly property color textOnSurface: "#FFEDE9F7"
    readonly property color surfaceContainerLowest: "#FF08060F"
    readonly property color surfaceContainerLow: "#FF141020"
    readonly property color surfaceContainer: "#FF171223"
    readonly property color surfaceContainerHigh: "#FF1E1830"
    readonly property color surfaceContainerHighest: "#FF261E3C"
    readonly property color textOnSurfaceVariant: "#FFA79FC0"
    readonly property color outline: "#FF3B3357"
    readonly property color outlineVariant: "#FF2A2440"
    readonly property color background: "#FF121212"
    readonly property color textOnBackground: "#FFFFFFFF"

    // Named tones.
    readonly property color windowBackground: "#FF0E0B16"
    readonly property color hairline: "#1FFFFFFF"
    readonly property color lightText: textOnSurface
    readonly property color softText: textOnSurfaceVariant
    readonly property color mutedText: "#FF6F6790"
    readonly property color accentViolet: primary
    readonly property color secondViolet: "#FF9F7AEA"
    readonly property color brightLilac: secondary
    readonly property color deepViolet: "#FF7C3AED"
    readonly property color darkViolet: "#FF4C1D95"
    readonly property color orange: "#FFF6AD55"
    readonly property color blue: "#FF63B3ED"
    readonly property color dangerRed: error
    readonly property color darkRed: textOnError

    // Fonts.
    readonly property string fontFamily: ThemeMath.bodyFamily
    readonly property string monoFamily: ThemeMath.monoFamily
    readonly property string iconFamily: "Material Icons"

    // Chip.
    readonly property color chipFill: surfaceContainerHigh
    readonly property color chipSelectedFill: ThemeMath.at(deepViolet, 0.35)
    readonly property int chipRadius: 9
    // 12.5 px where fractional sizes exist; QFont takes whole pixels.
    readonly property int chipLabelSize: 13

    // Text field.
    readonly property color fieldFill: surfaceContainerHigh
    readonly property int fieldRadius: 11
    readonly property real fieldBorder: 1
    readonly property real fieldFocusedBorder: 1.4
    readonly property int fieldHintSize: 13

    // Notification.
    readonly property color toastFill: surfaceContainerHighest
    readonly property int toastRadius: 12

    // Dialog.
    readonly property color dialogFill: surfaceContainerHigh
    readonly property int dialogRadius: 18

    // Tooltip.
    readonly property color toolTipFill: surfaceContainerHighest
    readonly property int toolTipRadius: 8
    readonly property int toolTipTextSize: 12

    // Scroll bar.
    readonly property int scrollBarThickness: 8
    readonly property int scrollThumbRadius: 6

    // Divider.
    readonly property int dividerThickness: 1

    // Body text size where the toolkit's default is not asked for.
    readonly property int bodySize: 13
}
