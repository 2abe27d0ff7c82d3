// SPDX-License-Identifier: MIT
#pragma once

// The colours of palette.h for QML, as the singleton ThemePalette (QtQuick has
// a type called Palette of its own). Theme.qml takes
// every colour from here and adds none of its own.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "theme/palette.h"

namespace tavrel {

// Hands QML the compile-time colours of palette.h, one read-only property per constant. A QML read
// goes through the property to its getter, which builds a QColor from the constant on the spot, so
// the object holds no colours of its own and no order of calls matters. CONSTANT leaves the
// properties without a change signal: a palette that changed while running would not reach
// existing bindings. The QML engine makes the singleton through the constructor inherited from
// QObject. A new colour needs its constant, its property and its getter.
class ThemePalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor textOnPrimary READ textOnPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer CONSTANT)
    Q_PROPERTY(QColor textOnPrimaryContainer READ textOnPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor textOnSecondary READ textOnSecondary CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor textOnError READ textOnError CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor textOnSurface READ textOnSurface CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow CONSTANT)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor textOnSurfaceVariant READ textOnSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor textOnBackground READ textOnBackground CONSTANT)
    Q_PROPERTY(QColor windowBackground READ windowBackground CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor lightText READ lightText CONSTANT)
    Q_PROPERTY(QColor softText READ softText CONSTANT)
    Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)
    Q_PROPERTY(QColor accentViolet READ accentViolet CONSTANT)
    Q_PROPERTY(QColor secondViolet READ secondViolet CONSTANT)
    Q_PROPERTY(QColor brightLilac READ brightLilac CONSTANT)
    Q_PROPERTY(QColor deepViolet READ deepViolet CONSTANT)
    Q_PROPERTY(QColor darkViolet READ darkViolet CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor dangerRed READ dangerRed CONSTANT)
    Q_PROPERTY(QColor darkRed READ darkRed CONSTANT)

public:
    using QObject::QObject;

    // fromRgba keeps the top byte as alpha, where QColor's constructor from a QRgb would ignore it
    // and give an opaque colour. Here 0xFFB794F6 becomes alpha 255, red 183, green 148, blue 246.
    QColor primary() const { return QColor::fromRgba(palette::primary); }
    QColor textOnPrimary() const { return QColor::fromRgba(palette::textOnPrimary); }
    QColor primaryContainer() const { return QColor::fromRgba(palette::primaryContainer); }
    QColor textOnPrimaryContainer() const { return QColor::fromRgba(palette::textOnPrimaryContainer); }
    // Same number as textOnPrimaryContainer, 0xFFD6BCFA, but a constant of its own: changing one
    // leaves the other as it was.
    QColor secondary() const { return QColor::fromRgba(palette::secondary); }
    QColor textOnSecondary() const { return QColor::fromRgba(palette::textOnSecondary); }
    QColor error() const { return QColor::fromRgba(palette::error); }
    QColor textOnError() const { return QColor::fromRgba(palette::textOnError); }
    QColor surface() const { return QColor::fromRgba(palette::surface); }
    QColor textOnSurface() const { return QColor::fromRgba(palette::textOnSurface); }
    // The darkest of five container tones, which grow lighter from 0xFF08060F here to 0xFF261E3C
    // at surfaceContainerHighest; an edited tone has to stay between its neighbours to keep that
    // order.
    QColor surfaceContainerLowest() const { return QColor::fromRgba(palette::surfaceContainerLowest); }
    QColor surfaceContainerLow() const { return QColor::fromRgba(palette::surfaceContainerLow); }
    // Equal to surface, 0xFF171223, through a second literal, so the two part if just one is
    // edited.
    QColor surfaceContainer() const { return QColor::fromRgba(palette::surfaceContainer); }
    QColor surfaceContainerHigh() const { return QColor::fromRgba(palette::surfaceContainerHigh); }
    QColor surfaceContainerHighest() const { return QColor::fromRgba(palette::surfaceContainerHighest); }
    QColor textOnSurfaceVariant() const { return QColor::fromRgba(palette::textOnSurfaceVariant); }
    QColor outline() const { return QColor::fromRgba(palette::outline); }
    QColor outlineVariant() const { return QColor::fromRgba(palette::outlineVariant); }
    // A neutral grey, 18 in all three channels; windowBackground is a separate, violet-tinted
    // constant.
    QColor background() const { return QColor::fromRgba(palette::background); }
    QColor textOnBackground() const { return QColor::fromRgba(palette::textOnBackground); }
    QColor windowBackground() const { return QColor::fromRgba(palette::windowBackground); }
    // The one translucent colour here: alpha 0x1F is 31 of 255, about 12 %. Dropping the alpha
    // would turn this faint line solid white.
    QColor hairline() const { return QColor::fromRgba(palette::hairline); }
    // An alias of textOnSurface in palette.h, so an edit there changes both properties.
    QColor lightText() const { return QColor::fromRgba(palette::lightText); }
    QColor softText() const { return QColor::fromRgba(palette::softText); }
    QColor mutedText() const { return QColor::fromRgba(palette::mutedText); }
    // Follows primary. scrollThumbColor in theme_math.cpp starts from the same constant, so a new
    // primary recolours the scroll-bar thumb too.
    QColor accentViolet() const { return QColor::fromRgba(palette::accentViolet); }
    QColor secondViolet() const { return QColor::fromRgba(palette::secondViolet); }
    // Follows secondary, not textOnPrimaryContainer, though all three hold the same number.
    QColor brightLilac() const { return QColor::fromRgba(palette::brightLilac); }
    QColor deepViolet() const { return QColor::fromRgba(palette::deepViolet); }
    QColor darkViolet() const { return QColor::fromRgba(palette::darkViolet); }
    QColor orange() const { return QColor::fromRgba(palette::orange); }
    QColor blue() const { return QColor::fromRgba(palette::blue); }
    QColor green() const { return QColor::fromRgba(palette::green); }
    // Follows error, as darkRed below follows textOnError.
    QColor dangerRed() const { return QColor::fromRgba(palette::dangerRed); }
    QColor darkRed() const { return QColor::fromRgba(palette::darkRed); }
};

}  // namespace tavrel
