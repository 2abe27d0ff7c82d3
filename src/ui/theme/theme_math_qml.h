// SPDX-License-Identifier: MIT
#pragma once

// The look's computed values for the views: every QML colour "at N %", every
// glow colour and every easing goes through here.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class ThemeMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The first installed family of each list, for QML's single-family fonts.
    Q_PROPERTY(QString bodyFamily READ bodyFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    // Milliseconds between two steps of the breathing glow.
    Q_PROPERTY(int pulseStepMs READ pulseStepMs CONSTANT)

public:
    explicit ThemeMath(QObject* parent = nullptr);

    Q_INVOKABLE QColor at(const QColor& color, double alpha) const;
    Q_INVOKABLE QColor glowColor(const QColor& color, double alpha) const;
    Q_INVOKABLE QColor thumbColor(bool hovered, bool pressed) const;
    Q_INVOKABLE double easeOutCubic(double t) const;
    Q_INVOKABLE double pulseDriver(double elapsedMs) const;
    Q_INVOKABLE double pulseFallingTwin(double elapsedMs) const;
    Q_INVOKABLE double pulseLowAhead(double elapsedMs) const;
    Q_INVOKABLE double pulseBlur(double v) const;
    Q_INVOKABLE double pulseAlpha(double v) const;

    QString bodyFamily() const { return m_bodyFamily; }
    QString monoFamily() const { return m_monoFamily; }
    int pulseStepMs() const;

private:
    QString m_bodyFamily;
    QString m_monoFamily;
};

}  // namespace tavrel
