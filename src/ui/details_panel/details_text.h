// SPDX-License-Identifier: MIT
#pragma once

// The texts and rules the details panel derives from the selected entry, the
// other sockets of its process and the last scan. Every text that came from
// the system is shown through visibleText. Where Windows and Linux differ,
// the system is a parameter.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

#include "models/host_system.h"
#include "models/port_entry.h"

namespace tavrel {

// "pid-port-protocolLabel": the panel's content is rebuilt, with its fade,
// only when this changes.
QString panelKey(const PortEntry& entry);

// The clipboard summary: seven lines, an eighth for the services, each ended
// by a line feed. Values are made visible as on screen, and a path that is not
// a usable file name carries its mark.
QString summaryText(const PortEntry& entry);

// "Служба" for exactly one service, "Службы" otherwise.
QString servicesLabel(const QStringList& services);

// Whether the process's image path was read (an empty text counts as none).
bool hasPath(const PortEntry& entry);

// The image path made visible, or why there is none.
QString pathText(const PortEntry& entry);

// Why the path shown is not a file that can be handed on: "(файл удалён)",
// "(путь в нечитаемой кодировке)" for a name whose bytes did not decode, or
// the empty text.
QString pathNote(const PortEntry& entry);

// Whether the file manager can be asked to show the path: there is one, it
// decoded to a real file name, and the file still exists.
bool canRevealPath(const PortEntry& entry);

// "IPv6" or "IPv4".
QString familyText(const PortEntry& entry);

// The most chips the panel shows.
inline constexpr int maxPortChips = 40;

// "protocolLabel port" for each socket of the process, in scan order, each
// distinct text once where it first occurs, at most maxPortChips of them.
QStringList portChips(const PortEntryList& processPorts);

// What a process fact shows when it could not be read.
inline const QString unavailableText = QStringLiteral("Недоступно");

QString commandLineText(const PortEntry& entry);
QString userText(const PortEntry& entry);
// The start time as dd.MM.yyyy HH:mm:ss in `zone`; FILETIME ticks (100 ns
// since 1601-01-01 UTC), zero counting as unread.
QString startedText(std::optional<quint64> ticks, const QTimeZone& zone = QTimeZone::systemTimeZone());
// "name (PID n)", "PID n" when the parent's name is unknown. On Linux pid 0
// has no process: a parent of 0 means the kernel started it.
QString parentText(const PortEntry& entry, HostSystem system = buildHostSystem());

// Whether the entry's pid names one process. On Linux pid 0 gathers the
// sockets whose owner cannot be seen: they are not the sockets of one process.
bool ownerKnown(quint32 pid, HostSystem system = buildHostSystem());

// What the panel says in place of the process facts when the owner cannot be seen.
QString ownerUnknownNote();

// Whether the selected socket, and its process, are still in the last scan.
enum class Presence {
    present,
    socketClosed,  // no socket with its identity in the last scan
    processGone,   // neither is its process (pid missing, or another start time)
};

// `processPorts`: the last scan's sockets with the entry's pid; `processes`:
// the last scan's processes with their start times. A scan that listed no
// processes tells nothing of them, and a start time that was not read in
// either scan counts as the same.
Presence presenceOf(const PortEntry& entry, const PortEntryList& processPorts,
                    const QHash<quint32, std::optional<quint64>>& processes,
                    HostSystem system = buildHostSystem());

// The panel header's mark: empty while present.
QString presenceMark(Presence presence);
QString presenceHint(Presence presence);

// The reveal action's caption, and the notification when no file manager took
// the path (empty where a failure is not reported: Explorer is always there).
QString revealLabel(HostSystem system = buildHostSystem());
QString revealFailedText(HostSystem system = buildHostSystem());

}  // namespace tavrel
