// SPDX-License-Identifier: MIT
#pragma once

// Everything a fresh scan needs before the views can show it, made on the
// scan's worker so that the event loop only swaps it in: the scan compared
// with the previous one (unchanged sockets keep their entry objects; which
// sockets are new and which have closed), the scan's index (search texts, sort
// ranks, counts, entries by pid), and the visible list for the query that was
// in force when the scan started.

#include <QSet>

#include <memory>

#include "models/port_entry.h"
#include "query/scan_index.h"
#include "query/socket_key.h"
#include "query/visible_list.h"

namespace tavrel {

// What changed on the machine between two scans, by socket identity.
struct ScanChanges {
    // False for a scan that had no previous scan to be compared with.
    bool sincePrevious = false;
    // Entries of this scan whose socket was not in the previous scan.
    PortEntryList added;
    QSet<SocketKey> addedKeys;
    // Entries of the previous scan whose socket is not in this one.
    PortEntryList closed;
    // Sockets in both scans whose entry changed (a new state, other process data).
    int changed = 0;
};

struct ScanUpdate {
    std::shared_ptr<const ScanIndex> index;
    ScanChanges changes;
    // The visible list of `index` for `query`; still right on the event loop
    // as long as the views ask for the same query.
    ViewQuery query;
    PortEntryList visible;
    // The ascending whole order of every column of `index`, so that no pass
    // on the event loop sorts: the other direction comes from it in one pass.
    ColumnOrders orders;
};

// Runs on a worker. `previous` is the scan the views showed when this one
// started (immutable, so it may be read here), null for the first scan; a
// socket whose entry is unchanged keeps the previous scan's entry object.
// `query` is the views' query when the scan started.
ScanUpdate updateScan(PortEntryList entries, std::shared_ptr<const ScanIndex> previous,
                      const ViewQuery& query);

// The visible list of `update` for `query`: the one made on the worker, moved
// out of `update`, when the query is the same, else a new pass on the
// caller's thread.
PortEntryList takeVisibleFor(ScanUpdate& update, const ViewQuery& query);

}  // namespace tavrel
