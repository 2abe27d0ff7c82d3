// SPDX-License-Identifier: MIT
#include "selection/selection_rules.h"

#include "ports_table/port_row_logic.h"

namespace tavrel {

// Decides whether a process may be ended, and words the hints for terminate, reveal and close. The
// functions keep no state and work from their arguments alone; Selection::sync() calls them for
// the selected entry and caches the answers. The terminate and reveal hints return the first
// reason that matches, so the order of their tests decides which one the user reads.
bool canTerminate(quint32 pid, Presence presence, HostSystem system)
{
    return ownerKnown(pid, system) && !isSystemPid(pid) && presence != Presence::processGone;
}

QString terminateBlockedHint(quint32 pid, Presence presence, HostSystem system)
{
    // Goes before the processGone test: when both hold, the user reads that the owner is not
    // visible.
    if (!ownerKnown(pid, system))
        return QStringLiteral("Владелец сокета не виден");
    if (presence == Presence::processGone)
        return QStringLiteral("Процесса больше нет");
    return {};
}

QString revealBlockedHint(const PortEntry& entry, Presence presence)
{
    if (presence == Presence::processGone)
        return QStringLiteral("Процесса больше нет");
    // A path that is both undecodable and deleted gets the encoding text.
    if (hasPath(entry) && !entry.processPath->isValidUtf16())
        return QStringLiteral("Путь в нечитаемой кодировке: файловому менеджеру его не передать");
    if (hasPath(entry) && entry.imageDeleted)
        return QStringLiteral("Файл программы удалён");
    return {};
}

QString closeConnectionHint(CloseBlock block)
{
    switch (block) {
    case CloseBlock::notAConnection:
        return QStringLiteral("Разорвать можно только TCP-соединение с удалённой стороной");
    case CloseBlock::gone:
        return QStringLiteral("Этого соединения уже нет");
    case CloseBlock::ipV6OnWindows:
        return QStringLiteral("Windows умеет разрывать только соединения IPv4");
    case CloseBlock::noSocketName:
        return QStringLiteral("Сокеты прочитаны из /proc/net, где соединение не указать точно: "
                              "разрыв мог бы задеть другой сокет с теми же адресами");
    case CloseBlock::notElevated:
        return QStringLiteral("Разрывать соединения можно только с правами root");
    case CloseBlock::none:
        break;
    }
    // Reached for CloseBlock::none, where the tooltip describes the action and not an obstacle.
    return QStringLiteral("Сбросить это соединение, не завершая процесс");
}

}  // namespace tavrel
