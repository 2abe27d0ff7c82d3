// SPDX-License-Identifier: MIT
pragma Singleton
import QtQuick
import VeskTavrel

// The dark violet palette and the looks of the standard controls. Colours
// "at N %" are computed with ThemeMath.at.
QtObject {
    // Palette roles, from the one palette (palette.h); the "on" roles are
    // named textOn… because QML reads a property called onX as a signal handler.
    readonly property color primary: ThemePalette.primary
    readonly property color textOnPrimary: ThemePalette.textOnPrimary
    readonly property color primaryContainer: ThemePalette.primaryContainer
    readonly property color textOnPrimaryContainer: ThemePalette.textOnPrimaryContainer
    readonly property color secondary: ThemePalette.secondary
    readonly property color textOnSecondary: ThemePalette.textOnSecondary
    readonly property color error: ThemePalette.error
    readonly property color textOnError: ThemePalette.textOnError
    readonly property color surface: ThemePalette.surface
    readonly property color textOnSurface: ThemePalette.textOnSurface
    readonly property color surfaceContainerLowest: ThemePalette.surfaceContainerLowest
    readonly property color surfaceContainerLow: ThemePalette.surfaceContainerLow
    readonly property color surfaceContainer: ThemePalette.surfaceContainer
    readonly property color surfaceContainerHigh: ThemePalette.surfaceContainerHigh
    readonly property color surfaceContainerHighest: ThemePalette.surfaceContainerHighest
    readonly property color textOnSurfaceVariant: ThemePalette.textOnSurfaceVariant
    readonly property color outline: ThemePalette.outline
    readonly property color outlineVariant: ThemePalette.outlineVariant
    readonly property color background: ThemePalette.background
    readonly property color textOnBackground: ThemePalette.textOnBackground

    // Named tones.
    readonly property color windowBackground: ThemePalette.windowBackground
    readonly property color hairline: ThemePalette.hairline
    readonly property color lightText: ThemePalette.lightText
    readonly property color softText: ThemePalette.softText
    readonly property color mutedText: ThemePalette.mutedText
    readonly property color accentViolet: ThemePalette.accentViolet
    readonly property color secondViolet: ThemePalette.secondViolet
    readonly property color brightLilac: ThemePalette.brightLilac
    readonly property color deepViolet: ThemePalette.deepViolet
    readonly property color darkViolet: ThemePalette.darkViolet
    readonly property color orange: ThemePalette.orange
    readonly property color blue: ThemePalette.blue
    readonly property color green: ThemePalette.green
    readonly property color dangerRed: ThemePalette.dangerRed
    readonly property color darkRed: ThemePalette.darkRed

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
