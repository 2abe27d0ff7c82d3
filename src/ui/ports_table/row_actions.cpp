// SPDX-License-Identifier: MIT
#include "row_actions.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ports_table/port_row_logic.h"
#include "query/visible_text.h"
#include "services/connection_close.h"

namespace tavrel {

namespace {

// Turns the controller's selected entry into clipboard texts and into flags that say which actions
// apply to it. Each change signal of the controller runs sync(), which caches the entry with its
// flags and emits changed() only when one of them differs. copy() then works from that cached
// entry and asks rowCopyText() again for the text, so a flag and its copy follow the same rule.
bool hasRemoteText(const PortEntry& entry)
{
    return entry.remoteEndpoint() != missingText;
}

// The row's cells as the table shows them, the process cell with its services.
QString rowText(const PortEntry& entry)
{
    QString process = processCellText(entry);
    const QString services = servicesCellText(entry);
    if (!services.isEmpty())
        process += QStringLiteral(" (") + services + u')';
    const QStringList cells{
        entry.protocolLabel(),
        QString::number(entry.localPort),
        localAddressCellText(entry),
        remoteEndpointCellText(entry),
        label(entry.state),
        QString::number(entry.pid),
        process,
    };
    return cells.join(u'\t');
}

}  // namespace

std::optional<QString> rowCopyText(const PortEntry& entry, RowCopy what)
{
    switch (what) {
    case RowCopy::localAddress:
        return visibleText(entry.localEndpoint());
    case RowCopy::remoteAddress:
        if (!hasRemoteText(entry))
            return std::nullopt;
        return visibleText(entry.remoteEndpoint());
    case RowCopy::pid:
        return QString::number(entry.pid);
    case RowCopy::path:
        if (!entry.processPath || entry.processPath->isEmpty() || !entry.processPath->isValidUtf16())
            return std::nullopt;
        return *entry.processPath;
    case RowCopy::row:
        return rowText(entry);
    }
    return std::nullopt;
}

QString rowCopyNotice()
{
    // The same notification as the details panel's copy.
    return QStringLiteral("Сведения скопированы в буфер обмена");
}

bool canTerminate(const PortEntry& entry, const PortEntryList& processPorts)
{
    if (isSystemPid(entry.pid))
        return false;
    for (const PortEntryPtr& port : processPorts) {
        // A pid can be reused, so the pid alone doesn't identify the process: an entry with pid
        // 4120 but another start time belongs to a different one and doesn't count.
        if (port->pid == entry.pid && port->processStartTime == entry.processStartTime)
            return true;
    }
    return false;
}

RowActions::RowActions(QObject* parent)
    : QObject(parent)
{
}

void RowActions::setController(PortsController* controller)
{
    if (m_controller == controller)
        return;
    // Without this the previous controller's signals would still run sync() after the switch.
    QObject::disconnect(m_changedConnection);
    m_controller = controller;
    if (controller)
        m_changedConnection = connect(controller, &PortsController::changed, this, &RowActions::sync);
    Q_EMIT controllerChanged();
    sync();
}

void RowActions::sync()
{
    const PortEntryPtr entry = m_controller ? m_controller->selected() : nullptr;
    const bool canCopyRemote = entry && rowCopyText(*entry, RowCopy::remoteAddress).has_value();
    const bool canCopyPath = entry && rowCopyText(*entry, RowCopy::path).has_value();
    const PortEntryList processPorts = entry ? m_controller->portsOfPid(entry->pid) : PortEntryList();
    // A null entry keeps m_controller from being read here, as an entry exists only when a
    // controller gave it.
    const CloseBlock closeRule = entry ? closeBlock(*entry, socketListed(*entry, processPorts), m_controller->elevated())
                                       : CloseBlock::notAConnection;
    // Two flags come from one rule: notAConnection clears both, none sets both, and any other
    // block leaves the action offered but not possible.
    const bool offersClose = closeRule != CloseBlock::notAConnection;
    const bool canClose = closeRule == CloseBlock::none;
    // The qualifier is needed, since the member canTerminate() hides the free function of that
    // name.
    const bool canEnd = entry && tavrel::canTerminate(*entry, processPorts);
    // Entries are compared by pointer, so a new object counts as a change even when all flags stay
    // equal.
    if (entry == m_entry && canCopyRemote == m_canCopyRemote && canCopyPath == m_canCopyPath &&
        offersClose == m_offersClose && canClose == m_canClose && canEnd == m_canTerminate)
        return;
    // All fields are set before the signal, so its handlers read one consistent state.
    m_entry = entry;
    m_canCopyRemote = canCopyRemote;
    m_canCopyPath = canCopyPath;
    m_offersClose = offersClose;
    m_canClose = canClose;
    m_canTerminate = canEnd;
    Q_EMIT changed();
}

QString RowActions::processName() const
{
    return m_entry ? processCellText(*m_entry) : QString();
}

bool RowActions::copy(int what)
{
    // Checked before the cast, as any int can come from QML: -1 and 5 are refused. The check
    // relies on localAddress staying first and row last in RowCopy.
    if (what < int(RowCopy::localAddress) || what > int(RowCopy::row) || !m_entry)
        return false;
    const RowCopy kind = RowCopy(what);
    const std::optional<QString> text = rowCopyText(*m_entry, kind);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!text || !clipboard)
        return false;
    clipboard->setText(*text);
    // QClipboard reports no failure; reading back is the one way to see one.
    if (clipboard->text() != *text)
        return false;
    Q_EMIT notificationRequested(rowCopyNotice());
    return true;
}

}  // namespace tavrel
