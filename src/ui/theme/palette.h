// SPDX-License-Identifier: MIT
#pragma once

// The dark violet palette, written once: the C++ look (state badges, the
// scroll-bar thumb, the controls' accent) reads it here, and QML reads it
// through the Palette singleton that Theme.qml names.

#include <QRgb>

namespace tavrel::palette {

// The colour scheme's roles.
constexpr QRgb primary = 0xFFB794F6;  // accent violet
constexpr QRgb textOnPrimary = 0xFF1A1030;
constexpr QRgb primaryContainer = 0xFF2E1F52;
constexpr QRgb textOnPrimaryContainer = 0xFFD6BCFA;
constexpr QRgb secondary = 0xFFD6BCFA;  // bright lilac
constexpr QRgb textOnSecondary = 0xFF1A1030;
constexpr QRgb error = 0xFFFC8181;  // danger red
constexpr QRgb textOnError = 0xFF2A0E12;
constexpr QRgb surface = 0xFF171223;
constexpr QRgb textOnSurface = 0xFFEDE9F7;  // light text
constexpr QRgb surfaceContainerLowest = 0xFF08060F;
constexpr QRgb surfaceContainerLow = 0xFF141020;
constexpr QRgb surfaceContainer = 0xFF171223;
constexpr QRgb surfaceContainerHigh = 0xFF1E1830;
constexpr QRgb surfaceContainerHighest = 0xFF261E3C;
constexpr QRgb textOnSurfaceVariant = 0xFFA79FC0;  // soft text
constexpr QRgb outline = 0xFF3B3357;
constexpr QRgb outlineVariant = 0xFF2A2440;
constexpr QRgb background = 0xFF121212;
constexpr QRgb textOnBackground = 0xFFFFFFFF;

// Named tones.
constexpr QRgb windowBackground = 0xFF0E0B16;
constexpr QRgb hairline = 0x1FFFFFFF;  // white at 12 %
constexpr QRgb lightText = textOnSurface;
constexpr QRgb softText = textOnSurfaceVariant;
constexpr QRgb mutedText = 0xFF6F6790;
constexpr QRgb accentViolet = primary;
constexpr QRgb secondViolet = 0xFF9F7AEA;
constexpr QRgb brightLilac = secondary;
constexpr QRgb deepViolet = 0xFF7C3AED;
constexpr QRgb darkViolet = 0xFF4C1D95;
constexpr QRgb orange = 0xFFF6AD55;
constexpr QRgb blue = 0xFF63B3ED;
constexpr QRgb green = 0xFF68D391;  // what is new
constexpr QRgb dangerRed = error;
constexpr QRgb darkRed = textOnError;

}  // namespace tavrel::palette
