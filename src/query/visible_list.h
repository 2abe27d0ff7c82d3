// SPDX-License-Identifier: MIT
#pragma once

// The visible list of a scan: the entries that pass the filters and the
// search, in the order of the sort column.

#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "models/port_entry.h"

namespace tavrel {

class ScanIndex;

// What the views ask to see.
struct ViewQuery {
    bool showTcp = true;
    bool showUdp = true;
    bool showIpV4 = true;
    bool showIpV6 = true;
    bool onlyListening = false;  // every UDP socket counts as listening
    // Only the entries of this process; absent means every process.
    std::optional<quint32> pid;
    // Already trimmed and lower-cased (normalizedQuery); empty means no search.
    QString text;
    SortColumn column = SortColumn::localPort;
    bool ascending = true;

    friend bool operator==(const ViewQuery&, const ViewQuery&) = default;
};

// The search text as it is matched: without surrounding white space, lower-cased.
QString normalizedQuery(const QString& query);

// The positions of every entry of `scan` in the order of `column` and
// direction: made once per scan and column, it spares each later pass under
// that order its sort.
std::vector<quint32> wholeOrder(const ScanIndex& scan, SortColumn column, bool ascending);

// The whole order of `column` in the other direction than `order`, a whole
// order of that column, in one pass without a sort.
std::vector<quint32> otherDirection(const ScanIndex& scan, SortColumn column,
                                    const std::vector<quint32>& order);

// Ascending whole orders of every column, by SortColumn.
using ColumnOrders = std::array<std::vector<quint32>, 10>;
static_assert(std::tuple_size_v<ColumnOrders> == std::size_t(SortColumn::rate) + 1);

// The entries that pass a query, in its order, and where each is in its scan:
// the positions let a later scan's pairing of sockets say which rows stay.
struct VisibleList {
    std::vector<quint32> positions;
    PortEntryList entries;
};

// The entries of `scan` that pass the query, sorted by its column — the key
// times the direction, then local port and pid ascending — taken in `order`,
// which wholeOrder made for this scan and the query's column and direction.
// Text columns compare by UTF-16 code units, never by the locale's collation.
VisibleList deriveVisible(const ScanIndex& scan, const ViewQuery& query, const std::vector<quint32>& order);

}  // namespace tavrel
