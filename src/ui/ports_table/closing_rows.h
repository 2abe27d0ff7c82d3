// SPDX-License-Identifier: MIT
#pragma once

// The rows of closed sockets stay in the table for their fade: the model
// keeps them among the rows of the fresh list, each right after the row that
// stood above it, and removes them itself once the fade is over. The view
// then draws exactly the model's rows; it never holds on to a row of its own.

#include <vector>

#include "models/port_entry.h"

namespace tavrel {

// The rows after a refresh, and where each of them stood before it.
struct RefreshRows {
    PortEntryList rows;
    // For each row, its row in the rows before, or -1 for a row of a socket
    // that was not shown.
    std::vector<qint32> previousOf;
};

// `next` with the closing rows of `shown` among it. `nextRowOf[row]` is the
// row of `next` that shows the socket of `shown[row]`, or -1; `closing[row]`
// whether that row fades. Each closing row goes after the row of `next` that
// follows the staying row above it in `shown`; those with no staying row above
// them go first. Rows of `shown` that neither stay nor fade are gone.
RefreshRows withClosingRows(const PortEntryList& shown, const std::vector<qint32>& nextRowOf,
                            const std::vector<char>& closing, const PortEntryList& next);

}  // namespace tavrel
