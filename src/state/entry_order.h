// SPDX-License-Identifier: MIT
#pragma once

// How the visible list is derived from a scan: which entries pass the filters
// and the search, and the order of the columns.

#include <QString>

#include "models/port_entry.h"

namespace tavrel {

class ScanIndex;

struct EntryFilter {
    bool showTcp = true;
    bool showUdp = true;
    bool showIpV4 = true;
    bool showIpV6 = true;
    bool onlyListening = false;
    // Already trimmed and lower-cased; empty means no search.
    QString query;
};

// The search text as it is matched: without surrounding white space, lower-cased.
QString normalizedQuery(const QString& query);

// The entries of `scan` that pass the filter, sorted: the visible list. The
// search texts are made only once there is a query.
PortEntryList deriveVisible(ScanIndex& scan, const EntryFilter& filter, SortColumn column,
                            bool ascending);

// The entries that pass, in their order. The search index of an entry is built
// only while there is a query.
PortEntryList filterEntries(const PortEntryList& entries, const EntryFilter& filter);

// The comparator of the visible list, read straight off the entries' texts:
// the column's key times the direction, then local port and pid ascending.
// Negative, zero or positive.
int compareEntries(const PortEntry& a, const PortEntry& b, SortColumn column, bool ascending);

// Sorts in the order of compareEntries, with each entry's key made once per
// call instead of once per comparison. A column outside the enumeration leaves
// the order as it is.
void sortEntries(PortEntryList& entries, SortColumn column, bool ascending);

}  // namespace tavrel
