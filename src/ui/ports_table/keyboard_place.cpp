// SPDX-License-Identifier: MIT
#include "keyboard_place.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "query/socket_key.h"

namespace tavrel {

namespace {

// The row of `entry` in `rows`: the same object, else the same socket.
qsizetype rowOfEntry(const PortEntry* entry, const PortEntryList& rows)
{
    // Identity is tried over the whole list first, so that the very object wins over an earlier
    // row that merely shows the same socket.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row].get() == entry)
            return row;
    }
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (sameSocket(*rows[row], *entry))
            return row;
    }
    return -1;
}

}  // namespace

KeyboardPlace carryKeyboardPlace(const KeyboardPlace& place, const PortEntryList& before,
                                 const PortEntryList& after)
{
    // Neither case names an entry to follow. Past this check the entry is not null, which
    // rowOfEntry needs because it dereferences it.
    if (place.isNone() || (place.gap && !place.entry))
        return place;
    // The place takes the object from `after`, since rowOfPlace later finds it by pointer only. A
    // gap stays a gap.
    if (const qsizetype row = rowOfEntry(place.entry.get(), after); row >= 0)
        return {after[row], place.gap};

    // Gone: the first row below it that is still there takes its place.
    const qsizetype was = rowOfEntry(place.entry.get(), before);
    if (was < 0)
        return {nullptr, true};
    // The set costs one lookup for each row below the gone one; the linear rowOfEntry then runs
    // only for the row that is found.
    QSet<SocketKey> staying;
    staying.reserve(after.size());
    for (const PortEntryPtr& entry : after)
        staying.insert(socketKey(*entry));
    for (qsizetype row = was + 1; row < before.size(); ++row) {
        if (staying.contains(socketKey(*before[row])))
            return {after[rowOfEntry(before[row].get(), after)], true};
    }
    return {nullptr, true};
}

qsizetype rowOfPlace(const KeyboardPlace& place, const PortEntryList& rows)
{
    if (place.isNone())
        return -1;
    if (!place.entry)
        return rows.size();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row] == place.entry)
            return row;
    }
    return -1;
}

int rowAfterKeyFrom(const KeyboardPlace& place, const PortEntryList& rows, int key, int pageRows,
                    const std::function<bool(int)>& skip)
{
    const int count = int(rows.size());
    if (count == 0)
        return -1;
    // A page is at least one row, so PgUp and PgDn still move when pageRows is zero or negative.
    const int page = std::max(1, pageRows);
    const qsizetype found = rowOfPlace(place, rows);
    const bool placed = found >= 0;
    const int at = int(found);
    // A gap lies half a row above the row after it.
    const bool gap = placed && place.gap;
    int target = 0;
    int step = 1;
    switch (key) {
    case Qt::Key_Down:
        // On row 4, down goes to 5 and up to 3; in the gap before row 4, down goes to 4 and up to
        // 3.
        target = !placed ? 0 : gap ? at : at + 1;
        break;
    case Qt::Key_Up:
        target = !placed ? count - 1 : at - 1;
        step = -1;
        break;
    case Qt::Key_PageDown:
        target = !placed ? 0 : gap ? at + page - 1 : at + page;
        break;
    case Qt::Key_PageUp:
        target = !placed ? count - 1 : at - page;
        step = -1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        step = -1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        target = placed ? at : 0;
        break;
    default:
        return -1;
    }
    // The gap after the last of 10 rows gives 10 for down, which becomes 9.
    target = std::clamp(target, 0, count - 1);
    // Rows that take no keyboard are passed over, the way the key goes first.
    for (int direction : {step, -step}) {
        // The second pass turns back from the target, so that a key pressed towards skipped rows
        // at the end still finds the nearest row on the other side.
        for (int row = target; row >= 0 && row < count; row += direction) {
            if (!skip(row))
                return row;
        }
    }
    return -1;
}

}  // namespace tavrel
