// SPDX-License-Identifier: MIT
#include "theme/theme_math.h"

#include <algorithm>
#include <cmath>

#include "theme/palette.h"

namespace tavrel {

namespace {

// One coordinate of a cubic Bézier from (0,0) to (1,1) with inner control
// points a and b, at curve parameter s.
double bezier(double a, double b, double s)
{
    const double r = 1.0 - s;
    return 3.0 * r * r * s * a + 3.0 * r * s * s * b + s * s * s;
}

double bezierSlope(double a, double b, double s)
{
    const double r = 1.0 - s;
    return 3.0 * r * r * a + 6.0 * r * s * (b - a) + 3.0 * s * s * (1.0 - b);
}

}  // namespace

QColor withAlpha(const QColor& color, double alpha)
{
    QColor result = color;
    result.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return result;
}

QColor scrollThumbColor(ThumbStates states)
{
    return withAlpha(QColor::fromRgba(palette::accentViolet), states.testFlag(ThumbState::hovered) ? 0.60 : 0.28);
}

double easeOutCubic(double t)
{
    constexpr double x1 = 0.215, y1 = 0.61, x2 = 0.355, y2 = 1.0;
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0.0 || t == 1.0)
        return t;
    // Solve x(s) = t for the curve parameter: Newton steps from s = t, with
    // bisection as the fallback where the slope is too flat to trust.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1, x2, s) - t;
        if (std::abs(error) < 1e-7)
            return bezier(y1, y2, s);
        const double slope = bezierSlope(x1, x2, s);
        if (std::abs(slope) < 1e-6)
            break;
        s = std::clamp(s - error / slope, 0.0, 1.0);
    }
    double low = 0.0, high = 1.0;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(x1, x2, s);
        if (std::abs(x - t) < 1e-7)
            break;
        (x < t ? low : high) = s;
        s = (low + high) / 2.0;
    }
    return bezier(y1, y2, s);
}

namespace {

constexpr double pulseHalfMs = 1600;
constexpr double pulsePeriodMs = 2 * pulseHalfMs;

double pulsePhase(double elapsedMs)
{
    return std::fmod(std::fmod(elapsedMs, pulsePeriodMs) + pulsePeriodMs, pulsePeriodMs);
}

}  // namespace

double pulseDriver(double elapsedMs)
{
    const double phase = pulsePhase(elapsedMs);
    return phase < pulseHalfMs ? phase / pulseHalfMs : (pulsePeriodMs - phase) / pulseHalfMs;
}

double pulseFallingTwin(double elapsedMs)
{
    const double phase = pulsePhase(elapsedMs);
    return phase < pulseHalfMs ? elapsedMs + pulsePeriodMs - 2 * phase : elapsedMs;
}

double pulseLowAhead(double elapsedMs)
{
    const double phase = pulsePhase(elapsedMs);
    return phase == 0 ? elapsedMs : elapsedMs - phase + pulsePeriodMs;
}

double pulseBlur(double v)
{
    return 6.0 + 12.0 * std::clamp(v, 0.0, 1.0);
}

double pulseAlpha(double v)
{
    return 0.25 + 0.45 * std::clamp(v, 0.0, 1.0);
}

}  // namespace tavrel
