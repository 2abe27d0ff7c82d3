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
    changes.pairedBefore.assign(std::size_t(entries.size()), -1);
    std::vector<char> matched(std::size_t(previous.size()), 0);
    for (qsizetype position = 0; position < entries.size(); ++position) {
        PortEntryPtr& entry = entries[position];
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
        changes.pairedBefore[std::size_t(position)] = qint32(match);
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
VisibleList visibleIn(const ScanIndex& index, const ColumnOrders& orders, const ViewQuery& query)
{
    const std::vector<quint32>& ascending = orders[std::size_t(query.column)];
    return query.ascending ? deriveVisible(index, query, ascending)
                           : deriveVisible(index, query, otherDirection(index, query.column, ascending));
}

}  // namespace

ScanUpdate updateScan(PortEntryList entries, std::shared_ptr<const ScanIndex> previous,
                      const ViewQuery& query, std::shared_ptr<const VisibleList> shown)
{
    ScanUpdate update;
    if (previous)
        update.changes = compareWith(entries, *previous);
    update.index = std::make_shared<const ScanIndex>(std::move(entries));
    const ScanIndex& index = *update.index;
    for (std::size_t column = 0; column < update.orders.size(); ++column) {
        // With no traffic counted every traffic key is 0, and the order falls
        // to the ties' own: port, pid, position — the port column's order.
        const bool trafficColumn = column >= std::size_t(SortColumn::received);
        if (trafficColumn && !index.anyTrafficCounted())
            update.orders[column] = update.orders[std::size_t(SortColumn::localPort)];
        else
            update.orders[column] = wholeOrder(index, SortColumn(column), true);
    }
    update.query = query;
    update.visible = visibleIn(index, update.orders, query);
    if (previous && shown)
        update.follow = followVisible(*shown, previous->size(), update.visible, update.changes);
    return update;
}

VisibleList takeVisibleFor(ScanUpdate& update, const ViewQuery& query)
{
    if (query == update.query)
        return std::move(update.visible);
    return visibleIn(*update.index, update.orders, query);
}

VisibleChanges followVisible(const VisibleList& before, qsizetype previousSize, const VisibleList& after,
                             const ScanChanges& changes)
{
    // The row of each previous entry in `before`, -1 where it was not shown.
    std::vector<qint32> rowOfPrevious(std::size_t(previousSize), -1);
    for (std::size_t row = 0; row < before.positions.size(); ++row)
        rowOfPrevious[before.positions[row]] = qint32(row);

    VisibleChanges follow;
    follow.previousRow.assign(after.positions.size(), -1);
    std::vector<char> stays(before.positions.size(), 0);
    for (std::size_t row = 0; row < after.positions.size(); ++row) {
        const qint32 paired = changes.pairedBefore[after.positions[row]];
        if (paired < 0)
            continue;
        const qint32 was = rowOfPrevious[std::size_t(paired)];
        follow.previousRow[row] = was;
        if (was >= 0)
            stays[std::size_t(was)] = 1;
    }
    // A shown row that no row follows either closed or left the query: its
    // socket is in this scan (paired with some entry) only in the second case.
    std::vector<char> pairedPrevious(std::size_t(previousSize), 0);
    for (const qint32 paired : changes.pairedBefore) {
        if (paired >= 0)
            pairedPrevious[std::size_t(paired)] = 1;
    }
    for (std::size_t row = 0; row < before.positions.size(); ++row) {
        if (!stays[row] && !pairedPrevious[before.positions[row]])
            follow.closedRows.push_back(qint32(row));
    }
    return follow;
}

}  // namespace tavrel
