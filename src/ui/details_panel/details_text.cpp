// SPDX-License-Identifier: MIT
#include "details_text.h"

#include <QSet>

namespace tavrel {

QString panelKey(const PortEntry& entry)
{
    return QString::number(entry.pid) + u'-' + QString::number(entry.localPort) + u'-' + entry.protocolLabel();
}

QString summaryText(const PortEntry& entry)
{
    QString text;
    auto line = [&text](QStringView label, const QString& value) {
        text += label;
        text += value;
        text += u'\n';
    };
    line(u"Протокол: ", entry.protocolLabel());
    line(u"Локальный адрес: ", entry.localEndpoint());
    line(u"Удалённый адрес: ", entry.remoteEndpoint());
    line(u"Состояние: ", label(entry.state));
    line(u"PID: ", QString::number(entry.pid));
    line(u"Процесс: ", entry.processName);
    line(u"Путь: ", hasPath(entry) ? *entry.processPath : missingText);
    // The summary says "Службы" even for a single service.
    if (!entry.services.isEmpty())
        line(u"Службы: ", entry.services.join(QStringLiteral(", ")));
    return text;
}

QString servicesLabel(const QStringList& services)
{
    return services.size() == 1 ? QStringLiteral("Служба") : QStringLiteral("Службы");
}

bool hasPath(const PortEntry& entry)
{
    return entry.processPath.has_value() && !entry.processPath->isEmpty();
}

QString pathText(const PortEntry& entry)
{
    return hasPath(entry) ? *entry.processPath : QStringLiteral("Недоступен (нужны права администратора)");
}

QString familyText(const PortEntry& entry)
{
    return entry.isIpV6 ? QStringLiteral("IPv6") : QStringLiteral("IPv4");
}

QStringList portChips(const PortEntryList& processPorts)
{
    QStringList chips;
    QSet<QString> seen;
    for (const PortEntryPtr& entry : processPorts) {
        QString text = entry->protocolLabel() + u' ' + QString::number(entry->localPort);
        if (seen.contains(text))
            continue;
        seen.insert(text);
        chips.append(std::move(text));
        if (chips.size() == maxPortChips)
            break;
    }
    return chips;
}

}  // namespace tavrel
