// SPDX-License-Identifier: MIT
#include "query/visible_list.h"

#include <algorithm>
#include <array>
#include <vector>

#include "query/scan_index.h"

namespace tavrel {

namespace {

bool passesFlags(const ScanIndex::Facts& entry, const ViewQuery& query)
{
    if (!query.showTcp && entry.isTcp)
        return false;
    if (!query.showUdp && !entry.isTcp)
        return false;
    if (!query.showIpV4 && !entry.isIpV6)
        return false;
    if (!query.showIpV6 && entry.isIpV6)
        return false;
    if (query.onlyListening && entry.isTcp && entry.state != TcpState::listen)
        return false;
    if (query.pid && entry.pid != *query.pid)
        return false;
    return true;
}

// The position of each state's label among all labels in text order, so the
// state column compares two integers instead of two label texts.
const std::array<quint32, 13>& stateLabelRanks()
{
    static const std::array<quint32, 13> ranks = [] {
        std::array<QString, 13> labels;
        for (std::size_t i = 0; i < labels.size(); ++i)
            labels[i] = label(TcpState(i));
        std::array<quint32, 13> result{};
        for (std::size_t i = 0; i < labels.size(); ++i) {
            for (const QString& other : labels)
                result[i] += QString::compare(other, labels[i], Qt::CaseSensitive) < 0 ? 1 : 0;
        }
        return result;
    }();
    return ranks;
}

// TCP < TCPv6 < UDP < UDPv6 both as label texts and as this number.
quint32 protocolRank(const ScanIndex::Facts& entry)
{
    return (entry.isTcp ? 0 : 2) + (entry.isIpV6 ? 1 : 0);
}

// A column's whole order in two integers: the key (inverted when descending),
// then local port and pid, then the entry's index.
struct SortItem {
    quint64 high;
    quint64 low;

    SortItem(quint32 key, bool ascending, const ScanIndex::Facts& entry, qsizetype index)
        : high((quint64(ascending ? key : ~key) << 32) | (quint64(entry.localPort) << 16) |
               (entry.pid >> 16)),
          low((quint64(entry.pid & 0xFFFFu) << 48) | quint64(index))
    {
    }
    qsizetype index() const { return qsizetype(low & 0xFFFFFFFFFFFFu); }
    bool operator<(const SortItem& other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
};

// Reading the entries in sorted order jumps around the heap, and each copy
// touches the reference count beside its entry, so where the compiler offers
// it the entries a few items ahead are fetched early.
inline void prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// The entries at `positions`, in that order.
PortEntryList inOrder(const PortEntryList& entries, const std::vector<quint32>& positions)
{
    const auto indexAt = [&positions](std::size_t k) { return qsizetype(positions[k]); };
    constexpr std::size_t ahead = 8;
    PortEntryList ordered;
    ordered.reserve(qsizetype(positions.size()));
    for (std::size_t k = 0; k < positions.size(); ++k) {
        if (k + ahead < positions.size())
            prefetch(reinterpret_cast<const char*>(entries[indexAt(k + ahead)].get()) - 16);
        ordered.append(entries[indexAt(k)]);
    }
    return ordered;
}

quint32 sortKey(const ScanIndex& scan, SortColumn column, qsizetype index)
{
    const ScanIndex::Facts& facts = scan.facts(index);
    switch (column) {
    case SortColumn::protocol: return protocolRank(facts);
    case SortColumn::localPort: return facts.localPort;
    case SortColumn::localAddress: return scan.addressRank(index);
    case SortColumn::remote: return scan.remoteRank(index);
    case SortColumn::state: return stateLabelRanks()[std::size_t(facts.state)];
    case SortColumn::pid: return facts.pid;
    case SortColumn::process: return scan.nameRank(index);
    case SortColumn::received: return scan.trafficRank(ScanIndex::TrafficValue::received, index);
    case SortColumn::sent: return scan.trafficRank(ScanIndex::TrafficValue::sent, index);
    case SortColumn::rate: return scan.trafficRank(ScanIndex::TrafficValue::rate, index);
    }
    return 0;
}

}  // namespace

QString normalizedQuery(const QString& query)
{
    return query.trimmed().toLower();
}

std::vector<quint32> wholeOrder(const ScanIndex& scan, SortColumn column, bool ascending)
{
    std::vector<SortItem> items;
    items.reserve(std::size_t(scan.size()));
    for (qsizetype i = 0; i < scan.size(); ++i)
        items.emplace_back(sortKey(scan, column, i), ascending, scan.facts(i), i);
    std::sort(items.begin(), items.end());
    std::vector<quint32> order;
    order.reserve(items.size());
    for (const SortItem& item : items)
        order.push_back(quint32(item.index()));
    return order;
}

std::vector<quint32> otherDirection(const ScanIndex& scan, SortColumn column,
                                    const std::vector<quint32>& order)
{
    // Ties break by port, pid and position ascending in both directions, so
    // the runs of equal keys swap places and each keeps its inner order.
    std::vector<quint32> other;
    other.reserve(order.size());
    std::size_t runEnd = order.size();
    while (runEnd > 0) {
        const quint32 key = sortKey(scan, column, order[runEnd - 1]);
        std::size_t runStart = runEnd - 1;
        while (runStart > 0 && sortKey(scan, column, order[runStart - 1]) == key)
            --runStart;
        other.insert(other.end(), order.begin() + std::ptrdiff_t(runStart),
                     order.begin() + std::ptrdiff_t(runEnd));
        runEnd = runStart;
    }
    return other;
}

VisibleList deriveVisible(const ScanIndex& scan, const ViewQuery& query, const std::vector<quint32>& order)
{
    // The order is total (the entry's index breaks the last tie), so the
    // entries that pass, taken in it, are already sorted.
    const bool searching = !query.text.isEmpty();
    const std::vector<char> hits = searching ? scan.entriesContaining(query.text) : std::vector<char>();
    std::vector<quint32> kept;
    kept.reserve(order.size());
    for (const quint32 i : order) {
        if (passesFlags(scan.facts(i), query) && (!searching || hits[i]))
            kept.push_back(i);
    }
    VisibleList visible;
    visible.entries = inOrder(scan.entries(), kept);
    visible.positions = std::move(kept);
    return visible;
}

}  // namespace tavrel
