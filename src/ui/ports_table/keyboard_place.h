// SPDX-License-Identifier: MIT
#pragma once

// Where the keyboard stands in the table: on a row (the one last selected or
// clicked), or, once that row has gone, in the gap it left, before the row
// that took its place. The keys move from there: ↓ takes the row that took
// the gone row's place, ↑ the row that stood above it. The place follows its
// socket across refreshes, searches and sorts, never a bare row number that
// now names another socket.

#include <QtGlobal>

#include <functional>

#include "models/port_entry.h"

namespace tavrel {

struct KeyboardPlace {
    // The row's entry; in a gap, the entry of the row after the gap, null
    // for a gap after the last row.
    PortEntryPtr entry;
    bool gap = false;

    bool isNone() const { return !entry && !gap; }
};

// The place in `after` of the place that was in `before`: the same socket's
// row; else the gap before the first row that stood below it and is still
// there; else the gap after the last row.
KeyboardPlace carryKeyboardPlace(const KeyboardPlace& place, const PortEntryList& before,
                                 const PortEntryList& after);

// The row of the place in `rows`: its row, or in a gap the row after it
// (rows.size() after the last); -1 for no place or an entry not in `rows`.
qsizetype rowOfPlace(const KeyboardPlace& place, const PortEntryList& rows);

// Where a navigation key takes the keyboard from `place` among `rows` (↑ ↓,
// PgUp PgDn by `pageRows`, Home End; Enter: the place's row itself), passing
// over rows that `skip` says take no keyboard; -1 for another key or when no
// row can be taken. No place starts before the first row going down and
// after the last going up.
int rowAfterKeyFrom(const KeyboardPlace& place, const PortEntryList& rows, int key, int pageRows,
                    const std::function<bool(int)>& skip);

}  // namespace tavrel
