// SPDX-License-Identifier: MIT
#pragma once

// A process's start time comes as the system keeps it: FILETIME ticks, 100 ns
// since 1601-01-01 UTC. Every text that shows or exports it goes through here.

#include <QDateTime>
#include <QTimeZone>

namespace tavrel {

// The moment `ticks` names, in `zone`; invalid when it is out of QDateTime's range.
QDateTime dateTimeOfFileTime(quint64 ticks, const QTimeZone& zone);

}  // namespace tavrel
