// SPDX-License-Identifier: MIT
#include "home_page/terminate_flow.h"

#include <QFuture>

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

void TerminateFlow::run(qint64 pid, const QString& processName)
{
    if (!m_controller)
        return;
    // With `this` as the context the continuations run on the event loop and
    // are dropped if the page (and with it this object) is destroyed first.
    m_controller->terminate(pid)
        .then(this,
              [this, processName](bool ended) {
                  Q_EMIT notificationRequested(ended ? terminatedText(processName)
                                                     : terminateFailedText(processName));
              })
        .onFailed(this, [] {
            // A termination that raised an error instead of giving an outcome
            // ends the flow silently.
        });
}

}  // namespace tavrel
