// SPDX-License-Identifier: MIT
#pragma once

// What a table row computes from its entry and position: the badge colour of
// its state, the texts of its cells, its identity key and the wait before its
// entrance.

#include <QColor>
#include <QString>

#include "models/port_entry.h"

namespace tavrel {

// The state badge's colour.
QColor stateColor(TcpState state);

// The texts of the cells that show what the system reported (addresses) or
// what other users chose (process and unit names), as the table shows them.
QString localAddressCellText(const PortEntry& entry);
QString remoteEndpointCellText(const PortEntry& entry);
QString processCellText(const PortEntry& entry);
// The services joined by ", "; empty without services.
QString servicesCellText(const PortEntry& entry);

// "generation:socket". A row keeps its state for as long as its socket is
// shown under one generation; a change of search, filter or sort gives every
// row a new key, and a row under a new key plays its entrance again.
QString rowKey(int generation, const PortEntry& entry);

// 10 ms per position, positions from 24 on all wait 240 ms.
int entranceDelayMs(int index);

// pid 0 to 4 are the idle and system processes.
constexpr bool isSystemPid(quint32 pid) { return pid <= 4; }

}  // namespace tavrel
