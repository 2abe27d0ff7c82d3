// SPDX-License-Identifier: MIT
#pragma once

// Everything a fresh scan needs before the views can show it, made on the
// scan's worker so that the event loop only swaps it in: the scan's index
// (search texts, sort ranks, counts, entries by pid), and the visible list for
// the query that was in force when the scan started.

#include <memory>

#include "models/port_entry.h"
#include "query/scan_index.h"
#include "query/visible_list.h"

namespace tavrel {

struct ScanUpdate {
    std::shared_ptr<const ScanIndex> index;
    // The visible list of `index` for `query`; still right on the event loop
    // as long as the views ask for the same query.
    ViewQuery query;
    PortEntryList visible;
};

// Runs on a worker; `query` is the views' query when the scan started.
ScanUpdate updateScan(PortEntryList entries, const ViewQuery& query);

// The visible list of `update` for `query`: the one made on the worker when
// the query is the same, else a new pass on the caller's thread.
PortEntryList visibleFor(const ScanUpdate& update, const ViewQuery& query);

}  // namespace tavrel
