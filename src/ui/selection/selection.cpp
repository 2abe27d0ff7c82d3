// SPDX-License-Identifier: MIT
#include "selection/selection.h"

#include <QClipboard>
#include <QGuiApplication>

#include "home_page/home_texts.h"
#include "home_page/outcome_watch.h"
#include "ports_table/port_row_logic.h"
#include "selection/selection_rules.h"

namespace tavrel {

// Keeps a cached answer to what can be done with the selected socket, and runs those actions.
// sync() works the answers out afresh from the controller's selection and last scan, and the
// getters and actions read that copy in m_rules. Terminating and closing take two steps: hold()
// stores the entry in m_pending, then confirm() runs it or cancel() drops it. A later sync()
// replaces m_rules but leaves m_pending alone. Results go out as notificationRequested texts.
Selection::Selection(QObject* parent)
    : QObject(parent)
    , m_revealer(std::make_unique<FileRevealer>())
{
}

Selection::~Selection() = default;

void Selection::setController(PortsController* controller)
{
    if (m_controller == controller)
        return;
    // Without this a replaced controller that is still alive would go on driving sync().
    QObject::disconnect(m_changedConnection);
    m_controller = controller;
    if (controller)
        m_changedConnection = connect(controller, &PortsController::changed, this, &Selection::sync);
    Q_EMIT controllerChanged();
    // The new controller may already have a selection, and a null one has to empty the rules, so
    // this cannot wait for the next changed signal.
    sync();
}

void Selection::setRevealer(std::unique_ptr<FileRevealer> revealer)
{
    m_revealer = std::move(revealer);
}

void Selection::setHostSystem(HostSystem system)
{
    if (m_system == system)
        return;
    m_system = system;
    // sync() signals only when the rules differ, and the reveal label is not one of them, so
    // changed is emitted below as well. Listeners may hear it twice.
    sync();
    Q_EMIT changed();  // the reveal label follows the system
}

void Selection::sync()
{
    // Starts from the defaults, so with no controller or no selection each action stays off and
    // closeBlock stays notAConnection.
    Rules rules;
    rules.entry = m_controller ? m_controller->selected() : nullptr;
    if (rules.entry) {
        const PortEntry& entry = *rules.entry;
        const Presence presence =
            presenceOf(entry, m_controller->portsOfPid(entry.pid), m_controller->processes(), m_system);
        rules.canCopyRemote = copyText(entry, CopyKind::remoteAddress).has_value();
        rules.canCopyPath = copyText(entry, CopyKind::path).has_value();
        rules.canReveal = canRevealPath(entry) && presence != Presence::processGone;
        rules.revealHint = revealBlockedHint(entry, presence);
        // Closing is told whether the presence is exactly present, a stricter test than the one
        // for reveal above, which only processGone fails.
        rules.closeBlock = closeBlock(entry, presence == Presence::present, m_controller->elevated(), m_system);
        rules.closeHint = tavrel::closeConnectionHint(rules.closeBlock);
        rules.canTerminate = tavrel::canTerminate(entry.pid, presence, m_system);
        rules.terminateHint = terminateBlockedHint(entry.pid, presence, m_system);
    }
    // A refresh that changes nothing of the selection notifies nothing.
    if (rules == m_rules)
        return;
    m_rules = std::move(rules);
    Q_EMIT changed();
}

QString Selection::processName() const
{
    return m_rules.entry ? processCellText(*m_rules.entry) : QString();
}

QString Selection::revealLabel() const
{
    return tavrel::revealLabel(m_system);
}

QString Selection::confirmIcon() const
{
    switch (m_pending.action) {
    case Terminate:
        return QStringLiteral("warning_amber");
    case CloseConnection:
        return QStringLiteral("link_off");
    case NoAction:
        break;
    }
    return {};
}

QString Selection::confirmTitle() const
{
    switch (m_pending.action) {
    case Terminate:
        return terminateTitle();
    case CloseConnection:
        return closeConnectionTitle();
    case NoAction:
        break;
    }
    return {};
}

QString Selection::confirmQuestion() const
{
    // Null while nothing is pending, so it is dereferenced only in the two action cases, where
    // hold() has filled it.
    const PortEntryPtr& held = m_pending.entry;
    switch (m_pending.action) {
    case Terminate:
        return terminateQuestionText(held->processName, held->pid);
    case CloseConnection:
        return closeConnectionQuestionText(*held);
    case NoAction:
        break;
    }
    return {};
}

QString Selection::confirmLabel() const
{
    switch (m_pending.action) {
    case Terminate:
        return QStringLiteral("Завершить");
    case CloseConnection:
        return QStringLiteral("Разорвать");
    case NoAction:
        break;
    }
    return {};
}

bool Selection::copy(int what)
{
    // The number is a plain int, so it is checked before the cast to CopyKind: 0 to 5 pass, 6 is
    // refused. The check needs CopyLocalAddress and CopySummary to remain the first and last
    // values.
    if (what < CopyLocalAddress || what > CopySummary || !m_rules.entry)
        return false;
    const std::optional<QString> text = copyText(*m_rules.entry, CopyKind(what));
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!text || !clipboard)
        return false;
    clipboard->setText(*text);
    // QClipboard reports no failure; reading back is the one way to see one.
    if (clipboard->text() != *text)
        return false;
    Q_EMIT notificationRequested(copiedNotice());
    return true;
}

void Selection::reveal()
{
    if (!m_rules.entry || !m_rules.canReveal || !m_revealer)
        return;
    // Fixed at the time of the request, so a later setHostSystem() does not change the wording of
    // this answer.
    const QString failedText = revealFailedText(m_system);
    // The answer may come after this object is gone; then nobody is told.
    m_revealer->reveal(*m_rules.entry->processPath, [self = QPointer<Selection>(this), failedText](bool shown) {
        if (!shown && self && !failedText.isEmpty())
            Q_EMIT self->notificationRequested(failedText);
    });
}

void Selection::showOnlyItsProcess()
{
    if (m_controller && m_rules.entry)
        m_controller->setProcessFilter(m_rules.entry->pid, processName());
}

void Selection::setHistory(history::HistoryBrowser* history)
{
    if (m_history == history)
        return;
    m_history = history;
    Q_EMIT historyChanged();
}

void Selection::showPortHistory()
{
    if (m_history && m_rules.entry)
        m_history->showPort(m_rules.entry->localPort);
}

void Selection::showProcessHistory()
{
    if (m_history && m_rules.entry) {
        const PortEntry& entry = *m_rules.entry;
        // The start time goes with the pid because the system can give the same pid to a later
        // process.
        m_history->showProcess(entry.pid, entry.processStartTime, entry.processName);
    }
}

void Selection::clear()
{
    if (m_controller)
        m_controller->clearSelection();
}

bool Selection::requestTerminate()
{
    return hold(m_rules.canTerminate ? Terminate : NoAction);
}

bool Selection::requestCloseConnection()
{
    return hold(canCloseConnection() ? CloseConnection : NoAction);
}

// A request that does not apply arrives here as NoAction and returns false, leaving an earlier
// pending action as it was. One that applies replaces it.
bool Selection::hold(Action action)
{
    if (action == NoAction || !m_controller)
        return false;
    // Set before both signals, with confirmationChanged first, so that a page opening the question
    // on confirmationRequested reads the texts of this action and not of the previous one.
    m_pending = {action, m_rules.entry};
    Q_EMIT confirmationChanged();
    Q_EMIT confirmationRequested();
    return true;
}

void Selection::cancel()
{
    if (m_pending.action == NoAction)
        return;
    m_pending = {};
    Q_EMIT confirmationChanged();
}

void Selection::confirm()
{
    // Taken out before anything runs: a second confirm(), even one made from a slot of
    // confirmationChanged, finds NoAction and does nothing.
    const Pending run = std::exchange(m_pending, Pending{});
    if (run.action == NoAction)
        return;
    Q_EMIT confirmationChanged();
    // The controller may have been destroyed while the question was open. The held action is then
    // dropped without a notification.
    if (!m_controller)
        return;
    if (run.action == Terminate) {
        // The held process by pid and start time: a pid given to another
        // process meanwhile is refused by the kill, not ended.
        const QString name = run.entry->processName;
        // The callback has its own copy of the name, since run is local to confirm() and may be
        // gone when the outcome arrives.
        reportOutcome(this, m_controller->terminate(run.entry->pid, run.entry->processStartTime),
                      [this, name](TerminateOutcome outcome) {
                          Q_EMIT notificationRequested(terminateOutcomeText(outcome, name));
                      });
    } else {
        // Copied so that the outcome is worded for the system the close was started under.
        const HostSystem system = m_system;
        reportOutcome(this, m_controller->closeConnection(run.entry), [this, system](CloseOutcome outcome) {
            Q_EMIT notificationRequested(closeOutcomeText(outcome, system));
        });
    }
}

}  // namespace tavrel
