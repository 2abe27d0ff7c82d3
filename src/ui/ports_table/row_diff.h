// SPDX-License-Identifier: MIT
#pragma once

// How the rows of one list become the rows of the next, once each new row has
// been paired with the old row of its socket (the scan pairs sockets, once):
// which rows stay, which go, which come, and which of the staying rows
// changed places against the others. Linear in the rows in the usual case;
// only rows that changed places cost a sort-like pass.

#include <vector>

#include <QtGlobal>

namespace tavrel {

struct RowMatch {
    // For each row of the next list, the row of the previous list that shows
    // the same socket, or -1 for a socket the previous list did not show.
    std::vector<qint32> previousOf;
    // For each row of the previous list, the row of the next list that shows
    // its socket, or -1 when it is gone.
    std::vector<qint32> nextOf;
    // Rows of the next list, ascending, whose socket is in both lists but out
    // of order against the others: the fewest rows that must move so that
    // every other staying row keeps its place.
    std::vector<qint32> moved;
};

// The match of `previousOf` (as in RowMatch) over a previous list of
// `previousCount` rows; each previous row is paired at most once.
RowMatch matchRows(std::vector<qint32> previousOf, qsizetype previousCount);

}  // namespace tavrel
