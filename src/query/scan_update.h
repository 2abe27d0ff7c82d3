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
#include <optional>
#include <vector>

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
    // For each entry of this scan, the position in the previous scan of the
    // entry of the same socket, or -1 for an added one: the one pairing of
    // sockets that everything after the scan (the table's rows too) goes by.
    std::vector<qint32> pairedBefore;
};

// How a visible list follows the one shown before it across a stored scan,
// row by row, as the scan's pairing of sockets says.
struct VisibleChanges {
    // For each row of the new list, the row of the list before that shows the
    // same socket, or -1: a socket new on the machine, or one that passes the
    // query now and did not before.
    std::vector<qint32> previousRow;
    // The rows of the list before whose socket closed, ascending. A row whose
    // socket is still there but no longer passes the query is not among them.
    std::vector<qint32> closedRows;
};

struct ScanUpdate {
    std::shared_ptr<const ScanIndex> index;
    ScanChanges changes;
    // The visible list of `index` for `query`; still right on the event loop
    // as long as the views ask for the same query.
    ViewQuery query;
    VisibleList visible;
    // How `visible` follows the list the views showed when the scan started,
    // when that list was given; right on the event loop as long as the views
    // show that list still and ask for the same query.
    std::optional<VisibleChanges> follow;
    // The ascending whole order of every column of `index`, so that no pass
    // on the event loop sorts: the other direction comes from it in one pass.
    ColumnOrders orders;
};

// Runs on a worker. `previous` is the scan the views showed when this one
// started (immutable, so it may be read here), null for the first scan; a
// socket whose entry is unchanged keeps the previous scan's entry object.
// `query` is the views' query when the scan started and `shown` the visible
// list of `previous` they showed then (null: no rows to follow).
ScanUpdate updateScan(PortEntryList entries, std::shared_ptr<const ScanIndex> previous,
                      const ViewQuery& query, std::shared_ptr<const VisibleList> shown = nullptr);

// The visible list of `update` for `query`: the one made on the worker, moved
// out of `update`, when the query is the same, else a new pass on the
// caller's thread.
VisibleList takeVisibleFor(ScanUpdate& update, const ViewQuery& query);

// How `after`, a visible list of the scan that `changes` describes, follows
// `before`, a visible list of the previous scan (`previousSize` entries).
// Linear in the lists and the scans; no socket is hashed again.
VisibleChanges followVisible(const VisibleList& before, qsizetype previousSize, const VisibleList& after,
                             const ScanChanges& changes);

}  // namespace tavrel
