// SPDX-License-Identifier: MIT
#include "home_page/close_connection_flow.h"

#include "home_page/home_texts.h"
#include "home_page/outcome_watch.h"
#include "services/connection_close.h"

namespace tavrel {

// Carries one connection from the question to its closing. prepare() checks the selected entry
// against the controller's sockets and puts it in m_pending, confirm() takes it out and asks the
// controller to close it, and cancel() drops it. All three go through hold(), which rebuilds the
// question from the pending entry and signals only when the text differs.
void CloseConnectionFlow::setController(PortsController* controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

QString CloseConnectionFlow::title() const
{
    return closeConnectionTitle();
}

bool CloseConnectionFlow::canCloseSelected() const
{
    const PortEntryPtr entry = m_controller ? m_controller->selected() : nullptr;
    if (!entry)
        return false;
    const bool present = socketListed(*entry, m_controller->portsOfPid(entry->pid));
    return closeBlock(*entry, present, m_controller->elevated()) == CloseBlock::none;
}

bool CloseConnectionFlow::prepare()
{
    hold(canCloseSelected() ? m_controller->selected() : nullptr);
    return m_pending != nullptr;
}

void CloseConnectionFlow::confirm()
{
    const PortEntryPtr entry = m_pending;
    // Emptied before the close starts, so a second confirm() finds no entry and returns. The local
    // copy keeps the entry alive for the call below.
    hold(nullptr);
    if (!entry || !m_controller)
        return;
    reportOutcome(this, m_controller->closeConnection(entry), [this](CloseOutcome outcome) {
        Q_EMIT notificationRequested(closeOutcomeText(outcome));
    });
}

void CloseConnectionFlow::cancel()
{
    hold(nullptr);
}

void CloseConnectionFlow::hold(PortEntryPtr entry)
{
    m_pending = std::move(entry);
    const QString question = m_pending ? closeConnectionQuestionText(*m_pending) : QString();
    if (question == m_question)
        return;
    m_question = question;
    Q_EMIT questionChanged();
}

}  // namespace tavrel
