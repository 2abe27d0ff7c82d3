// SPDX-License-Identifier: MIT
#include "home_page/terminate_flow.h"

#include <optional>

#include "home_page/home_texts.h"
#include "home_page/outcome_watch.h"

namespace tavrel {

// Reads the controller's selection as three plain values and, given such values back, ends that
// process and turns the outcome into a notification signal. Each getter looks the selection up
// anew, so the three belong together only if read before the selection moves; run works from its
// arguments alone and never consults it.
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
    // Text that is not a decimal number leaves this unset: "133500" gives 133500, an empty string
    // gives no value at all rather than 0.
    std::optional<quint64> expectedStart;
    bool isNumber = false;
    if (const quint64 ticks = startTime.toULongLong(&isNumber); isNumber)
        expectedStart = ticks;
    reportOutcome(this, m_controller->terminate(pid, expectedStart),
                  [this, processName](TerminateOutcome outcome) {
                      Q_EMIT notificationRequested(terminateOutcomeText(outcome, processName));
                  });
}

}  // namespace tavrel
