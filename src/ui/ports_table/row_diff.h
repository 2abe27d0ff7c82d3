// SPDX-License-Identifier: MIT
#pragma once

// How the rows of one visible list become the rows of the next, by socket
// identity (socketKey): which rows stay, which go, which come, and which of
// the staying rows changed places against the others. Linear in the rows in
// the usual case; only rows that changed places cost a sort-like pass.

#include <QList>

#include <vector>

#include "models/port_entry.h"

namespace tavrel {

struct RowMatch {
    // For each row of the next list, the row of the previous list that shows
    // the same socket, or -1 for a socket the previous list did not show. A
    // key met more than once pairs its rows in order.
    std::vector<qint32> previousOf;
    // For each row of the previous list, the row of the next list that shows
    // its socket, or -1 when it is gone.
    std::vector<qint32> nextOf;
    // Rows of the next list, ascending, whose socket is in both lists but out
    // of order against the others: the fewest rows that must move so that
    // every other staying row keeps its place.
    std::vector<qint32> moved;
};

RowMatch matchRows(const PortEntryList& previous, const PortEntryList& next);

}  // namespace tavrel
