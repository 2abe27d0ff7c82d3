// SPDX-License-Identifier: MIT
#pragma once

// The computed parts of the look: glow colours, the scroll-bar thumb by
// interaction state, the entrance easing and the breathing glow. Kept out of
// QML so that they can be checked without a window.

#include <QColor>
#include <QFlags>

namespace tavrel {

// `color` with its alpha channel replaced by `alpha` (clamped to 0..1),
// whatever alpha it had: a 50 % colour asked for 0.3 gives 30 %, not 15 %.
QColor withAlpha(const QColor& color, double alpha);

// The colour of the one shadow of a glow; the shadow itself has no offset or
// spread, and its blur radius is the caller's.
inline QColor glowColor(const QColor& color, double alpha) { return withAlpha(color, alpha); }

enum class ThumbState { hovered = 0x1, pressed = 0x2, dragged = 0x4 };
Q_DECLARE_FLAGS(ThumbStates, ThumbState)
Q_DECLARE_OPERATORS_FOR_FLAGS(ThumbStates)

// Accent at 60 % while the pointer is over the thumb, 28 % in every other
// case, pressed and dragged included.
QColor scrollThumbColor(ThumbStates states);

// The ease-out cubic Bézier (0.215, 0.61), (0.355, 1.0) at linear time t in
// 0..1; t outside is clamped.
double easeOutCubic(double t);

// Time between two steps of the breath: 15 steps a second.
inline constexpr int pulseStepMs = 1000 / 15;

// The breath's driver after `elapsedMs` of breathing: 0 → 1 over 1600 ms, back
// to 0 over the next 1600 ms, linear, and again.
double pulseDriver(double elapsedMs);

// How a breath comes to rest without a jump: the moment of the same height
// on the way down (itself when already falling), and the first low point at
// or after `elapsedMs`, where the driver is 0 (the end of its breath: the
// same for a moment and its twin).
double pulseFallingTwin(double elapsedMs);
double pulseLowAhead(double elapsedMs);

// The breathing glow at driver value v in 0..1: blur 6..18 px, alpha 0.25..0.70.
double pulseBlur(double v);
double pulseAlpha(double v);

}  // namespace tavrel
