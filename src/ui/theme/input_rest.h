// SPDX-License-Identifier: MIT
#pragma once

// Whether the user has left the window alone: no pointer, wheel, key or touch
// input for `restAfter`. The decorations that move by themselves (the
// breathing glow) hold still while the user rests, so that a window left open
// draws nothing until something in it changes, and the animations of what
// does change step at a gentler pace (frame_pacing.h). Watches every input
// event the application receives, of any window: one watcher per
// application, which QML reaches as the InputRest singleton.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QJSEngine;
class QQmlEngine;

namespace tavrel {

class InputRest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool resting READ resting NOTIFY restingChanged)

public:
    static constexpr std::chrono::milliseconds restAfter{30'000};

    ~InputRest() override;

    // The application's watcher, made with the application's first call
    // (useFramePacing makes it before any window).
    static InputRest* instance();
    // For QML: the same watcher, which stays the application's.
    static InputRest* create(QQmlEngine* qml, QJSEngine* js);

    bool resting() const { return m_resting; }
    // Counts from now: a shorter rest for tests.
    void setRestAfter(std::chrono::milliseconds after);

Q_SIGNALS:
    void restingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Only instance() makes one, so that QML takes that one too.
    explicit InputRest(QObject* parent);
    void noteInput();

    std::chrono::milliseconds m_after = restAfter;
    QElapsedTimer m_sinceInput;
    // Armed for the end of the rest-free span; not restarted on every input,
    // which would cost a timer call per pointer move.
    QBasicTimer m_check;
    bool m_resting = false;
};

}  // namespace tavrel
