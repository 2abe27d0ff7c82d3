// SPDX-License-Identifier: MIT
#pragma once

// What a table row computes from its entry and position: the badge colour of
// its state, its identity key and the wait before its entrance.

#include <QColor>
#include <QString>

#include "models/port_entry.h"

namespace tavrel {

// The state badge's colour.
QColor stateColor(TcpState state);

// "generation:index:pid". A row whose key is unchanged keeps its state across a
// refresh; a new key makes it a new row that plays its entrance again.
QString rowKey(int generation, int index, quint32 pid);

// 10 ms per position, positions from 24 on all wait 240 ms.
int entranceDelayMs(int index);

// pid 0 to 4 are the idle and system processes.
constexpr bool isSystemPid(quint32 pid) { return pid <= 4; }

}  // namespace tavrel
