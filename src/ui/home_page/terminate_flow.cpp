// SPDX-License-Identifier: MIT
#include "home_page/terminate_flow.h"

#include <QFuture>
#include <QFutureWatcher>

#include <optional>

#include "home_page/home_texts.h"

namespace tavrel {

void TerminateFlow::setController(PortsController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

qint64 TerminateFlow::selectedPid() const
{
    const PortEntryPtr entry = m_controller ? m_controller->selected() : nullptr;
    return entry ? qint64(entry->pid) : -1;
}

QString TerminateFlow::selectedName() const
{
    const PortEntryPtr entry = m_controller ? m_controller->selected() : nullptr;
    return entry ? entry->processName : QString();
}

QString TerminateFlow::selectedStartTime() const
{
    const PortEntryPtr entry = m_controller ? m_controller->selected() : nullptr;
    return entry && entry->processStartTime ? QString::number(*entry->processStartTime)
                                            : QString();
}

void TerminateFlow::run(qint64 pid, const QString& processName, const QString& startTime)
{
    if (!m_controller)
        return;
    std::optional<quint64> expectedStart;
    bool isNumber = false;
    if (const quint64 ticks = startTime.toULongLong(&isNumber); isNumber)
        expectedStart = ticks;
    // The watcher is this object's child: if the page, and with it this
    // object, is gone before the outcome arrives, nothing is reported. (A
    // continuation with `this` as its context cannot do that in Qt 6.4: it
    // asserts on a destroyed context.)
    auto* watcher = new QFutureWatcher<TerminateOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, processName] {
        watcher->deleteLater();
        QFuture<TerminateOutcome> outcome = watcher->future();
        try {
            outcome.waitForFinished();  // rethrows the termination's error
        } catch (...) {
            return;  // an error instead of an outcome ends the flow silently
        }
        if (outcome.resultCount() == 0)
            return;
        Q_EMIT notificationRequested(terminateOutcomeText(outcome.result(), processName));
    });
    watcher->setFuture(m_controller->terminate(pid, expectedStart));
}

}  // namespace tavrel
