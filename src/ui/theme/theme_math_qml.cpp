// SPDX-License-Identifier: MIT
#include "theme/theme_math_qml.h"

#include "theme/theme_math.h"
#include "theme/theme_fonts.h"

namespace tavrel {

// Exposes the free functions of theme_math.h to QML as methods that forward their arguments, and
// looks up the two font families once, here in the constructor. Nothing else is stored. The font
// database needs a QGuiApplication, so the object must be made after it.
ThemeMath::ThemeMath(QObject* parent)
    : QObject(parent)
    , m_bodyFamily(firstInstalledFamily(bodyFamilies()))
    , m_monoFamily(firstInstalledFamily(monoFamilies()))
{
}

QColor ThemeMath::at(const QColor& color, double alpha) const
{
    return withAlpha(color, alpha);
}

QColor ThemeMath::glowColor(const QColor& color, double alpha) const
{
    // Qualified, because the bare name would find this member and call itself without end.
    return tavrel::glowColor(color, alpha);
}

QColor ThemeMath::thumbColor(bool hovered, bool pressed) const
{
    ThumbStates states;
    states.setFlag(ThumbState::hovered, hovered);
    states.setFlag(ThumbState::pressed, pressed);
    // One pressed flag from QML sets both bits; scrollThumbColor looks at hovered alone, so
    // thumbColor(false, true) gives 28 %.
    states.setFlag(ThumbState::dragged, pressed);
    return scrollThumbColor(states);
}

double ThemeMath::easeOutCubic(double t) const
{
    return tavrel::easeOutCubic(t);
}

double ThemeMath::pulseDriver(double elapsedMs) const
{
    return tavrel::pulseDriver(elapsedMs);
}

double ThemeMath::pulseFallingTwin(double elapsedMs) const
{
    return tavrel::pulseFallingTwin(elapsedMs);
}

double ThemeMath::pulseLowAhead(double elapsedMs) const
{
    return tavrel::pulseLowAhead(elapsedMs);
}

int ThemeMath::pulseStepMs() const
{
    return tavrel::pulseStepMs;
}

double ThemeMath::pulseBlur(double v) const
{
    return tavrel::pulseBlur(v);
}

double ThemeMath::pulseAlpha(double v) const
{
    return tavrel::pulseAlpha(v);
}

}  // namespace tavrel
