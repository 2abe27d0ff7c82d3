// SPDX-License-Identifier: MIT
#include "frame_pacing.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimerEvent>
#include <QWindow>

#include "theme/input_rest.h"

namespace tavrel {

FrameClock::FrameClock(QObject* parent)
    : QAnimationDriver(parent)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &FrameClock::followPace);
    connect(InputRest::instance(), &InputRest::restingChanged, this, &FrameClock::followPace);
}

std::chrono::milliseconds FrameClock::tick()
{
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return backgroundAnimationTick;
    return InputRest::instance()->resting() ? restingAnimationTick : animationTick;
}

void FrameClock::followPace()
{
    if (m_ticks.isActive())
        m_ticks.start(int(tick().count()), Qt::PreciseTimer, this);
}

// The clock goes with the application, after its event loop: stopped first,
// it is uninstalled without the animation system starting the default
// driver's timer in its place.
FrameClock::~FrameClock()
{
    stop();
}

// The animation system starts the driver when the first animation runs and
// stops it when the last one ends, so an idle window has no timer at all.
// Time is the wall clock (the base class's elapsed()): a late tick makes a
// longer step, never a slower animation.
void FrameClock::start()
{
    QAnimationDriver::start();
    m_ticks.start(int(tick().count()), Qt::PreciseTimer, this);
}

void FrameClock::stop()
{
    m_ticks.stop();
    QAnimationDriver::stop();
}

void FrameClock::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_ticks.timerId())
        advance();
    else
        QAnimationDriver::timerEvent(event);
}

FramePacer::FramePacer(QWindow* window)
    : QObject(window)
    , m_window(window)
{
    m_clock.start();
    window->installEventFilter(this);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 due = m_lastFrameNs < 0 ? now : m_lastFrameNs + minFrameInterval.count();
    if (now < due) {
        // Too soon: ask again once the interval has passed. Requests made
        // meanwhile are folded into that one.
        if (!m_heldBack.isActive()) {
            const qint64 waitMs = (due - now + 999'999) / 1'000'000;
            m_heldBack.start(int(waitMs), Qt::PreciseTimer, this);
        }
        return true;
    }
    m_lastFrameNs = now;
    return false;
}

void FramePacer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_heldBack.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_heldBack.stop();
    m_window->requestUpdate();
}

void useFramePacing(QObject* app)
{
    // The threaded render loop, Qt's choice where OpenGL may be used from a
    // second thread, draws on a render thread that also asks for frames by
    // itself for the controls that animate there (the spinner, ripples), and
    // it installs an animation driver of its own, paced by the display's
    // vsync, which software OpenGL under X does not have. Only one driver can
    // be installed, and nothing on this thread could pace that thread's
    // requests. The basic loop draws here, each frame after an update request
    // to the window, where FramePacer sees them all, and it leaves the driver
    // to us. Qt 6.4 takes the loop from this variable only, when it makes its
    // first window.
    qputenv("QSG_RENDER_LOOP", "basic");
    (new FrameClock(app))->install();
}

}  // namespace tavrel
