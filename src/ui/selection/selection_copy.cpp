// SPDX-License-Identifier: MIT
#include "selection/selection_copy.h"

#include <QStringList>

#include "details_panel/details_text.h"
#include "ports_table/port_row_logic.h"
#include "query/visible_text.h"

namespace tavrel {

namespace {

// The row's cells as the table shows them, the process cell with its services.
QString rowText(const PortEntry& entry)
{
    QString process = processCellText(entry);
    const QString services = servicesCellText(entry);
    // A process cell "svchost.exe" with the services "Dnscache" becomes "svchost.exe (Dnscache)";
    // with no services the brackets are left out.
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
    // Tabs keep the seven cells apart even though the process cell can contain spaces, and a paste
    // into a spreadsheet fills seven columns.
    return cells.join(u'\t');
}

}  // namespace

std::optional<QString> copyText(const PortEntry& entry, CopyKind kind)
{
    switch (kind) {
    case CopyKind::localAddress:
        return visibleText(entry.localEndpoint());
    case CopyKind::remoteAddress:
        // Keeps the placeholder for an absent remote end off the clipboard. The empty result is
        // also what makes Selection::sync() turn canCopyRemote off.
        if (entry.remoteEndpoint() == missingText)
            return std::nullopt;
        return visibleText(entry.remoteEndpoint());
    case CopyKind::pid:
        return QString::number(entry.pid);
    case CopyKind::path:
        // The null test has to come first, because the other two dereference the path.
        if (!entry.processPath || entry.processPath->isEmpty() || !entry.processPath->isValidUtf16())
            return std::nullopt;
        return *entry.processPath;
    case CopyKind::row:
        return rowText(entry);
    case CopyKind::summary:
        return summaryText(entry);
    }
    // Each enumerator returns above, so only a value outside CopyKind gets here.
    return std::nullopt;
}

QString copiedNotice()
{
    return QStringLiteral("Сведения скопированы в буфер обмена");
}

}  // namespace tavrel
