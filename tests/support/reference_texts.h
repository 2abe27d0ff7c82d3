// SPDX-License-Identifier: MIT
#pragma once

// Reference forms that the tests hold the program to: the text form of the
// enumerations, an entry's search text on its own, and the order of the
// visible list read straight off the entries' texts, one comparison at a time.

#include <QString>

#include "models/port_entry.h"
#include "query/visible_list.h"

namespace tavrel::test {

// "TcpState.listen", "PortProtocol.udp", "SortColumn.localAddress".
QString toString(PortProtocol protocol);
QString toString(TcpState state);
QString toString(SortColumn column);

// The lower-cased text a search query is matched against, for one entry.
QString searchIndexOf(const PortEntry& entry);

// The comparator of the visible list: the column's key times the direction,
// then local port and pid ascending. Negative, zero or positive.
int compareEntries(const PortEntry& a, const PortEntry& b, SortColumn column, bool ascending);

// `entries` through the program's own pass: sorted by a column, or filtered
// and kept in their given order.
PortEntryList sortedEntries(const PortEntryList& entries, SortColumn column, bool ascending);
PortEntryList filteredEntries(const PortEntryList& entries, ViewQuery query);

}  // namespace tavrel::test
