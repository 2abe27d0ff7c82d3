// SPDX-License-Identifier: MIT
#include "theme/input_rest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QPointer>
#include <QTimerEvent>

namespace tavrel {

namespace {

// Tells whether the user has left the application alone for m_after, and signals when that
// changes. An event filter on the application object passes real input to noteInput(), which
// restarts the elapsed clock and ends a rest. A running timer is not reset by each input: when it
// fires, timerEvent() reads the clock and either waits out the remainder or begins the rest and
// stops the timer, which the next input starts again.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

}  // namespace

InputRest::InputRest(QObject* parent)
    : QObject(parent)
{
    m_sinceInput.start();
    m_check.start(int(m_after.count()), this);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

InputRest::~InputRest()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

InputRest* InputRest::instance()
{
    // The watcher is a child of the application object and is deleted with it. The QPointer then
    // reads null, and the next call builds a new watcher.
    static QPointer<InputRest> watcher;
    if (!watcher)
        watcher = new InputRest(QCoreApplication::instance());
    return watcher;
}

InputRest* InputRest::create(QQmlEngine*, QJSEngine*)
{
    InputRest* watcher = instance();
    // Keeps the QML engine from deleting an object that instance() also hands to C++ callers.
    QJSEngine::setObjectOwnership(watcher, QJSEngine::CppOwnership);
    return watcher;
}

void InputRest::setRestAfter(std::chrono::milliseconds after)
{
    m_after = after;
    noteInput();
    // noteInput() leaves a running timer alone, so without this start the old interval would still
    // be counting.
    m_check.start(int(m_after.count()), this);
}

bool InputRest::eventFilter(QObject* watched, QEvent* event)
{
    // Only what reaches the application from the window system: a control
    // that sends itself a synthetic hover or key event is no user.
    if (event->spontaneous() && isUserInput(event->type()))
        noteInput();
    return QObject::eventFilter(watched, event);
}

void InputRest::noteInput()
{
    m_sinceInput.restart();
    if (!m_check.isActive())
        m_check.start(int(m_after.count()), this);
    if (m_resting) {
        m_resting = false;
        Q_EMIT restingChanged();
    }
}

void InputRest::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_check.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // With m_after at 5000 ms and the last input 3000 ms after the timer started, the timer fires
    // with 2000 ms elapsed and is set for the 3000 ms left.
    const qint64 left = qint64(m_after.count()) - m_sinceInput.elapsed();
    if (left > 0) {
        m_check.start(int(left), this);
        return;
    }
    m_check.stop();
    if (!m_resting) {
        m_resting = true;
        Q_EMIT restingChanged();
    }
}

}  // namespace tavrel
