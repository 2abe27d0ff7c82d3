// SPDX-License-Identifier: MIT
#pragma once

// The rows of closed sockets stay in the table for their fade: the model
// keeps them among the rows of the fresh list, each right after the row that
// stood above it, and removes them itself once the fade is over. The view
// then draws exactly the model's rows; it never holds on to a row of its own.

#include <QSet>

#include "models/port_entry.h"

namespace tavrel {

// `next` with the rows of `shown` whose entry is in `closing` (and whose
// socket is not in `next`: a socket that came back is no longer closing),
// each placed after the row of `next` that shows the socket of the staying row
// above it in `shown`; those with no staying row above them go first. Rows of
// `shown` that are neither closing nor in `next` are gone.
PortEntryList withClosingRows(const PortEntryList& shown, const PortEntryList& next,
                              const QSet<const PortEntry*>& closing);

}  // namespace tavrel
