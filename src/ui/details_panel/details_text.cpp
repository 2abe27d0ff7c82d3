// SPDX-License-Identifier: MIT
#include "details_text.h"

#include <QDateTime>
#include <QSet>

#include "models/file_time.h"
#include "query/socket_key.h"
#include "query/visible_text.h"

namespace tavrel {

namespace {

// Turns one entry, the sockets of its process and the last scan's process list into the strings
// and yes/no answers a details view shows. The functions keep no state and change nothing they are
// given, so they can be called in any order. The path group rests on hasPath: the others
// dereference processPath only after it says yes. In the same way presenceOf asks ownerKnown
// before it looks a pid up, and presenceMark and presenceHint put its answer into words.
QStringList visibleAll(const QStringList& texts)
{
    QStringList shown;
    shown.reserve(texts.size());
    for (const QString& text : texts)
        shown.append(visibleText(text));
    return shown;
}

}  // namespace

QString panelKey(const PortEntry& entry)
{
    return QString::number(entry.pid) + u'-' + QString::number(entry.localPort) + u'-' + entry.protocolLabel();
}

QString summaryText(const PortEntry& entry)
{
    QString text;
    // Appends to the captured text in place, so the order of the calls below is the order of the
    // lines. The parameter named label hides the function label() inside this lambda only; the
    // state line further down calls the function.
    auto line = [&text](QStringView label, const QString& value) {
        text += label;
        text += value;
        text += u'\n';
    };
    line(u"Протокол: ", entry.protocolLabel());
    line(u"Локальный адрес: ", visibleText(entry.localEndpoint()));
    line(u"Удалённый адрес: ", visibleText(entry.remoteEndpoint()));
    line(u"Состояние: ", label(entry.state));
    line(u"PID: ", QString::number(entry.pid));
    line(u"Процесс: ", visibleText(entry.processName));
    if (hasPath(entry)) {
        // The note is empty for a usable path, and the separating space is added only with a note,
        // so a plain path line has no trailing space.
        const QString note = pathNote(entry);
        line(u"Путь: ", note.isEmpty() ? visibleText(*entry.processPath) : visibleText(*entry.processPath) + u' ' + note);
    } else {
        line(u"Путь: ", missingText);
    }
    // The summary says "Службы" even for a single service.
    if (!entry.services.isEmpty())
        line(u"Службы: ", visibleAll(entry.services).join(QStringLiteral(", ")));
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
    return hasPath(entry) ? visibleText(*entry.processPath) : QStringLiteral("Недоступен (нужны права администратора)");
}

QString pathNote(const PortEntry& entry)
{
    // Must come first: the checks below dereference the optional. A missing path gets no note
    // because pathText words that case itself.
    if (!hasPath(entry))
        return {};
    QStringList notes;
    // The system layer keeps bytes that are no text as lone surrogates: such a
    // name can be shown, spelled out, but not handed on as a file name.
    if (!entry.processPath->isValidUtf16())
        notes.append(QStringLiteral("(путь в нечитаемой кодировке)"));
    // Independent of the check above: a deleted file whose name did not decode gets both notes,
    // parted by a space.
    if (entry.imageDeleted)
        notes.append(QStringLiteral("(файл удалён)"));
    return notes.join(u' ');
}

bool canRevealPath(const PortEntry& entry)
{
    // True exactly when there is a path and pathNote has nothing to say about it. A new reason
    // added to one function belongs in the other too.
    return hasPath(entry) && entry.processPath->isValidUtf16() && !entry.imageDeleted;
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
        // Duplicates are dropped before they count towards the limit. Three sockets that read "TCP
        // 80", "TCP 80" and "TCP 443" give two chips.
        if (seen.contains(text))
            continue;
        // The set takes its copy before the text is moved into the list; swapped, it would store a
        // moved-from string.
        seen.insert(text);
        chips.append(std::move(text));
        // Tested right after an append, so the list stops at exactly maxPortChips and later
        // sockets are not looked at.
        if (chips.size() == maxPortChips)
            break;
    }
    return chips;
}

QString commandLineText(const PortEntry& entry)
{
    // An empty command line (a kernel thread, a process on its way out) says
    // nothing either.
    if (!entry.commandLine || entry.commandLine->isEmpty())
        return unavailableText;
    return visibleText(*entry.commandLine);
}

QString userText(const PortEntry& entry)
{
    if (!entry.user || entry.user->isEmpty())
        return unavailableText;
    return visibleText(*entry.user);
}

QString startedText(std::optional<quint64> ticks, const QTimeZone& zone)
{
    if (!ticks || *ticks == 0)
        return unavailableText;
    // The conversion can yield an invalid time, for which toString would return an empty text; the
    // check below shows the usual "unavailable" wording instead.
    const QDateTime started = dateTimeOfFileTime(*ticks, zone);
    if (!started.isValid())
        return unavailableText;
    return started.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString parentText(const PortEntry& entry, HostSystem system)
{
    // An unread parent is a missing value, not 0, so it is settled before the number is looked at.
    if (!entry.parentPid)
        return unavailableText;
    const quint32 parent = *entry.parentPid;
    // Only Linux gives 0 this meaning. Elsewhere a parent of 0 goes on as an ordinary pid and
    // reads "PID 0", or the name with it in brackets.
    if (parent == 0 && system == HostSystem::linuxOs)
        return QStringLiteral("Нет (запущен ядром)");
    const QString pid = QStringLiteral("PID ") + QString::number(parent);
    if (entry.parentName.isEmpty())
        return pid;
    return visibleText(entry.parentName) + QStringLiteral(" (") + pid + u')';
}

bool ownerKnown(quint32 pid, HostSystem system)
{
    return !(pid == 0 && system == HostSystem::linuxOs);
}

QString ownerUnknownNote()
{
    return QStringLiteral("Процесс этого сокета не виден: у сокета уже нет владельца (например, в состоянии "
                          "TIME_WAIT), или его процесс принадлежит другому пользователю (без прав root) "
                          "или другому пространству имён.");
}

Presence presenceOf(const PortEntry& entry, const PortEntryList& processPorts,
                    const QHash<quint32, std::optional<quint64>>& processes, HostSystem system)
{
    // A matching socket settles the answer before the process list is consulted, so an empty or
    // incomplete list cannot mark a listed socket as gone.
    for (const PortEntryPtr& other : processPorts) {
        if (sameSocket(*other, entry))
            return Presence::present;
    }
    // Without a single owner, or without a process list, nothing can be said about the process, so
    // only the socket is reported closed.
    if (!ownerKnown(entry.pid, system) || processes.isEmpty())
        return Presence::socketClosed;
    const auto listed = processes.constFind(entry.pid);
    if (listed == processes.cend())
        return Presence::processGone;
    // *listed is the optional start time and **listed the time itself, so both sides must hold a
    // value before they are compared. With 500 in the entry and 900 in the list the pid was
    // reused; with 500 in both, or either one missing, the process counts as still there.
    if (entry.processStartTime && *listed && **listed != *entry.processStartTime)
        return Presence::processGone;  // the pid was given to another process
    return Presence::socketClosed;
}

QString presenceMark(Presence presence)
{
    // There is no default case, so a compiler that checks switches can point out an enumerator
    // added later; the return after the switch covers values outside the enumeration.
    switch (presence) {
    case Presence::present:
        return {};
    case Presence::socketClosed:
        return QStringLiteral("Сокет закрыт");
    case Presence::processGone:
        return QStringLiteral("Процесс завершён");
    }
    return {};
}

QString presenceHint(Presence presence)
{
    switch (presence) {
    case Presence::present:
        return {};
    case Presence::socketClosed:
        return QStringLiteral("Этого сокета нет в последнем обновлении. Показаны сведения, какими они были.");
    case Presence::processGone:
        return QStringLiteral("Ни этого сокета, ни его процесса нет в последнем обновлении. "
                              "Показаны сведения, какими они были.");
    }
    return {};
}

QString revealLabel(HostSystem system)
{
    return system == HostSystem::windows ? QStringLiteral("Показать файл в проводнике")
                                         : QStringLiteral("Показать файл в файловом менеджере");
}

QString revealFailedText(HostSystem system)
{
    return system == HostSystem::windows ? QString() : QStringLiteral("Не удалось открыть файловый менеджер");
}

}  // namespace tavrel
