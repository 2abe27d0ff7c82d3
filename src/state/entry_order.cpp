// SPDX-License-Identifier: MIT
#include "entry_order.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "state/scan_index.h"

namespace tavrel {

namespace {

template <typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int threeWay(const QString& a, const QString& b)
{
    // Code units, never the locale's collation.
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool passesFlags(const ScanIndex::Facts& entry, const EntryFilter& filter)
{
    if (!filter.showTcp && entry.isTcp)
        return false;
    if (!filter.showUdp && !entry.isTcp)
        return false;
    if (!filter.showIpV4 && !entry.isIpV6)
        return false;
    if (!filter.showIpV6 && entry.isIpV6)
        return false;
    // Every UDP socket counts as listening.
    if (filter.onlyListening && entry.isTcp && entry.state != TcpState::listen)
        return false;
    return true;
}

// The position of each state's label among all labels in text order, so the
// state column compares two integers instead of two label texts.
std::array<int, 13> stateLabelRanks()
{
    std::array<QString, 13> labels;
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = label(TcpState(i));
    std::array<int, 13> ranks{};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (const QString& other : labels)
            ranks[i] += threeWay(other, labels[i]) < 0 ? 1 : 0;
    }
    return ranks;
}

// TCP < TCPv6 < UDP < UDPv6 both as label texts and as this number.
quint32 protocolRank(const ScanIndex::Facts& entry)
{
    return (entry.isTcp ? 0 : 2) + (entry.isIpV6 ? 1 : 0);
}

// A numeric column's whole order in two integers: the key (inverted when
// descending), then local port and pid, then the entry's index.
struct NumberItem {
    quint64 high;
    quint64 low;

    NumberItem(quint32 key, bool ascending, const ScanIndex::Facts& entry, qsizetype index)
        : high((quint64(ascending ? key : ~key) << 32) | (quint64(entry.localPort) << 16) |
               (entry.pid >> 16)),
          low((quint64(entry.pid & 0xFFFFu) << 48) | quint64(index))
    {
    }
    qsizetype index() const { return qsizetype(low & 0xFFFFFFFFFFFFu); }
    bool operator<(const NumberItem& other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
};

// The entries in the items' order. Reading the entries in sorted order jumps
// around the heap, and each copy touches the reference count beside its entry,
// so the entries a few items ahead are fetched early.
template <typename Item>
PortEntryList inItemOrder(const PortEntryList& entries, const std::vector<Item>& items)
{
    constexpr std::size_t ahead = 8;
    PortEntryList ordered;
    ordered.reserve(qsizetype(items.size()));
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k + ahead < items.size()) {
            const auto* upcoming = reinterpret_cast<const char*>(entries[items[k + ahead].index()].get());
            __builtin_prefetch(upcoming - 16);
        }
        ordered.append(entries[items[k].index()]);
    }
    return ordered;
}

// One pass over the index: the filters and the search decide, the sort key is
// made for what is kept, then one sort. The entries are read only to hand them
// out in their new order.
PortEntryList derive(ScanIndex& scan, const EntryFilter& filter, std::optional<SortColumn> column,
                     bool ascending)
{
    const PortEntryList& entries = scan.entries();
    const bool searching = !filter.query.isEmpty();
    const std::vector<char> hits =
        searching ? scan.entriesContaining(filter.query) : std::vector<char>();
    const auto keep = [&](qsizetype i) {
        return passesFlags(scan.facts(i), filter) && (!searching || hits[std::size_t(i)]);
    };

    if (!column || int(*column) < 0 || int(*column) > int(SortColumn::process)) {
        PortEntryList kept;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (keep(i))
                kept.append(entries[i]);
        }
        return kept;
    }

    const std::array<int, 13> ranks = stateLabelRanks();
    // Text columns sort by the place of each entry's text among the scan's
    // texts, worked out once per scan: the pass itself compares numbers only.
    const std::vector<quint32>* textRanks = nullptr;
    if (*column == SortColumn::localAddress)
        textRanks = &scan.addressRanks();
    else if (*column == SortColumn::process)
        textRanks = &scan.nameRanks();
    else if (*column == SortColumn::remote)
        textRanks = &scan.remoteRanks();
    std::vector<NumberItem> items;
    items.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!keep(i))
            continue;
        const ScanIndex::Facts& facts = scan.facts(i);
        quint32 key = 0;
        switch (*column) {
        case SortColumn::protocol: key = protocolRank(facts); break;
        case SortColumn::localPort: key = facts.localPort; break;
        case SortColumn::localAddress: key = (*textRanks)[facts.addressId]; break;
        case SortColumn::remote: key = (*textRanks)[std::size_t(i)]; break;
        case SortColumn::state: key = quint32(ranks[std::size_t(facts.state)]); break;
        case SortColumn::pid: key = facts.pid; break;
        case SortColumn::process: key = (*textRanks)[facts.nameId]; break;
        }
        items.emplace_back(key, ascending, facts, i);
    }
    std::sort(items.begin(), items.end());
    return inItemOrder(entries, items);
}

}  // namespace

QString normalizedQuery(const QString& query)
{
    return query.trimmed().toLower();
}

PortEntryList deriveVisible(ScanIndex& scan, const EntryFilter& filter, SortColumn column,
                            bool ascending)
{
    return derive(scan, filter, column, ascending);
}

PortEntryList filterEntries(const PortEntryList& entries, const EntryFilter& filter)
{
    ScanIndex scan(entries);
    return derive(scan, filter, std::nullopt, true);
}

int compareEntries(const PortEntry& a, const PortEntry& b, SortColumn column, bool ascending)
{
    int c = 0;
    switch (column) {
    case SortColumn::protocol:
        c = threeWay(a.protocolLabel(), b.protocolLabel());
        break;
    case SortColumn::localPort:
        c = threeWay(a.localPort, b.localPort);
        break;
    case SortColumn::localAddress:
        c = threeWay(a.localAddress, b.localAddress);
        break;
    case SortColumn::remote:
        c = threeWay(a.remoteEndpoint(), b.remoteEndpoint());
        break;
    case SortColumn::state:
        c = threeWay(label(a.state), label(b.state));
        break;
    case SortColumn::pid:
        c = threeWay(a.pid, b.pid);
        break;
    case SortColumn::process:
        c = threeWay(a.processName.toLower(), b.processName.toLower());
        break;
    }
    if (c != 0)
        return ascending ? c : -c;
    if (const int byPort = threeWay(a.localPort, b.localPort); byPort != 0)
        return byPort;
    return threeWay(a.pid, b.pid);
}

void sortEntries(PortEntryList& entries, SortColumn column, bool ascending)
{
    ScanIndex scan(entries);
    entries = derive(scan, EntryFilter{}, column, ascending);
}

}  // namespace tavrel
