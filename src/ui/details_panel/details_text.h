// SPDX-License-Identifier: MIT
#pragma once

// The texts the details panel derives from the selected entry and the other
// sockets of its process.

#include <QString>
#include <QStringList>

#include "models/port_entry.h"

namespace tavrel {

// "pid-port-protocolLabel": the panel's content is rebuilt, with its fade,
// only when this changes.
QString panelKey(const PortEntry& entry);

// The clipboard summary: seven lines, an eighth for the services, each ended
// by a line feed.
QString summaryText(const PortEntry& entry);

// "Служба" for exactly one service, "Службы" otherwise.
QString servicesLabel(const QStringList& services);

// Whether the process's image path was read (an empty text counts as none).
bool hasPath(const PortEntry& entry);

// The image path, or why there is none.
QString pathText(const PortEntry& entry);

// "IPv6" or "IPv4".
QString familyText(const PortEntry& entry);

// The most chips the panel shows.
inline constexpr int maxPortChips = 40;

// "protocolLabel port" for each socket of the process, in scan order, each
// distinct text once where it first occurs, at most maxPortChips of them.
QStringList portChips(const PortEntryList& processPorts);

}  // namespace tavrel
