// SPDX-License-Identifier: MIT
#include "query/scan_update.h"

#include <vector>

namespace tavrel {

namespace {

// Pairs each entry with an entry of the previous scan that names the same
// socket, one to one (a key may occur more than once), and puts the previous
// object in place of every entry whose content has not changed.
ScanChanges compareWith(PortEntryList& entries, const ScanIndex& previous)
{
    ScanChanges changes;
    changes.sincePrevious = true;
    std::vector<char> matched(std::size_t(previous.size()), 0);
    for (PortEntryPtr& entry : entries) {
        qsizetype match = -1;
        previous.forEachSameSocket(*entry, [&](qsizetype index) {
            if (matched[std::size_t(index)])
                return false;
            match = index;
            return true;
        });
        if (match < 0) {
            changes.added.append(entry);
            changes.addedKeys.insert(socketKey(*entry));
            continue;
        }
        matched[std::size_t(match)] = 1;
        const PortEntryPtr& before = previous.entries()[match];
        if (sameContent(*before, *entry))
            entry = before;
        else
            ++changes.changed;
    }
    for (qsizetype i = 0; i < previous.size(); ++i) {
        if (!matched[std::size_t(i)])
            changes.closed.append(previous.entries()[i]);
    }
    return changes;
}

// The visible list for `query`, taken in the scan's whole orders.
PortEntryList visibleIn(const ScanIndex& index, const ColumnOrders& orders, const ViewQuery& query)
{
    const std::vector<quint32>& ascending = orders[std::size_t(query.column)];
    return query.ascending ? deriveVisible(index, query, ascending)
                           : deriveVisible(index, query, otherDirection(index, query.column, ascending));
}

}  // namespace

ScanUpdate updateScan(PortEntryList entries, std::shared_ptr<const ScanIndex> previous,
                      const ViewQuery& query)
{
    ScanUpdate update;
    if (previous)
        update.changes = compareWith(entries, *previous);
    update.index = std::make_shared<const ScanIndex>(std::move(entries));
    const ScanIndex& index = *update.index;
    for (std::size_t column = 0; column < update.orders.size(); ++column)
        update.orders[column] = wholeOrder(index, SortColumn(column), true);
    update.query = query;
    update.visible = visibleIn(index, update.orders, query);
    return update;
}

PortEntryList takeVisibleFor(ScanUpdate& update, const ViewQuery& query)
{
    if (query == update.query)
        return std::move(update.visible);
    return visibleIn(*update.index, update.orders, query);
}

}  // namespace tavrel
