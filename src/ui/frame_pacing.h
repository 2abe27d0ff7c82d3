// SPDX-License-Identifier: MIT
#pragma once

// The window draws at most 30 frames a second, whether or not the display
// throttles it.
//
// Two things set the pace. `FrameClock` is the animation driver of the user
// interface thread: every animation and transition advances on its ticks, at
// most 30 a second, and it sleeps while nothing animates. While none of the
// program's windows is the active window, it ticks once a second: the
// animations keep their length and end where they would, in coarser steps
// that nobody watches closely, and a window left open in the background
// draws a few frames a second at most while its rows change. While the user
// rests (InputRest), 5 times a second: changes still move, gently. `FramePacer` holds
// back a window's frame requests so that no two frames start closer than a
// thirtieth of a second apart, whatever asked for them: an animation, a
// control's own painting (a spinner, a ripple) or input. (A window that has
// just been exposed is drawn at once.)
//
// Both rely on the scene graph drawing on the user interface thread (the
// "basic" render loop), where every frame starts from an update request to
// the window; see useFramePacing().

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

#include <chrono>

class QWindow;

namespace tavrel {

// The shortest time between the starts of two frames: a thirtieth of a second.
inline constexpr std::chrono::nanoseconds minFrameInterval{1'000'000'000 / 30 + 1};
// The animation driver's tick: whole milliseconds, no shorter than a frame, so
// that every tick can have its frame.
inline constexpr std::chrono::milliseconds animationTick{34};
// The tick while the program is in the background.
inline constexpr std::chrono::milliseconds backgroundAnimationTick{1000};
// The tick while the user rests, in the foreground.
inline constexpr std::chrono::milliseconds restingAnimationTick{200};

class FrameClock final : public QAnimationDriver {
    Q_OBJECT

public:
    explicit FrameClock(QObject* parent = nullptr);
    ~FrameClock() override;

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The tick for the application's state and the user's rest now.
    static std::chrono::milliseconds tick();
    void followPace();

    QBasicTimer m_ticks;
};

class FramePacer final : public QObject {
    Q_OBJECT

public:
    // Paces `window`, which must outlive the pacer (parent it to the window).
    explicit FramePacer(QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWindow* m_window;
    QElapsedTimer m_clock;
    qint64 m_lastFrameNs = -1;
    QBasicTimer m_heldBack;
};

// Chooses the render loop that draws on the user interface thread and
// installs a FrameClock owned by `app`. Call once, before the first window is
// created.
void useFramePacing(QObject* app);

}  // namespace tavrel
