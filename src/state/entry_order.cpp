// SPDX-License-Identifier: MIT
#include "entry_order.h"

#include <algorithm>
#include <array>
#include <vector>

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

bool passesFlags(const PortEntry& entry, const EntryFilter& filter)
{
    const bool tcp = entry.protocol == PortProtocol::tcp;
    if (!filter.showTcp && tcp)
        return false;
    if (!filter.showUdp && !tcp)
        return false;
    if (!filter.showIpV4 && !entry.isIpV6)
        return false;
    if (!filter.showIpV6 && entry.isIpV6)
        return false;
    // Every UDP socket counts as listening.
    if (filter.onlyListening && tcp && entry.state != TcpState::listen)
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
int protocolRank(const PortEntry& entry)
{
    return (entry.protocol == PortProtocol::tcp ? 0 : 2) + (entry.isIpV6 ? 1 : 0);
}

template <typename Key>
struct Keyed {
    Key key;
    quint16 port;
    quint32 pid;
    qsizetype index;
};

template <typename Key, typename MakeKey>
void sortByKey(PortEntryList& entries, bool ascending, MakeKey makeKey)
{
    std::vector<Keyed<Key>> keyed;
    keyed.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const PortEntry& entry = *entries[i];
        keyed.push_back({makeKey(entry), entry.localPort, entry.pid, i});
    }
    const int direction = ascending ? 1 : -1;
    std::sort(keyed.begin(), keyed.end(), [direction](const Keyed<Key>& a, const Keyed<Key>& b) {
        if (const int c = threeWay(a.key, b.key); c != 0)
            return c * direction < 0;
        if (a.port != b.port)
            return a.port < b.port;
        return a.pid < b.pid;
    });
    PortEntryList sorted;
    sorted.reserve(entries.size());
    for (const Keyed<Key>& item : keyed)
        sorted.append(entries[item.index]);
    entries = std::move(sorted);
}

}  // namespace

QString normalizedQuery(const QString& query)
{
    return query.trimmed().toLower();
}

PortEntryList filterEntries(const PortEntryList& entries, const EntryFilter& filter)
{
    PortEntryList kept;
    kept.reserve(entries.size());
    for (const PortEntryPtr& entry : entries) {
        if (!passesFlags(*entry, filter))
            continue;
        if (!filter.query.isEmpty() && !entry->searchIndex().contains(filter.query))
            continue;
        kept.append(entry);
    }
    return kept;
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
    switch (column) {
    case SortColumn::protocol:
        sortByKey<int>(entries, ascending, protocolRank);
        break;
    case SortColumn::localPort:
        sortByKey<int>(entries, ascending, [](const PortEntry& e) { return int(e.localPort); });
        break;
    case SortColumn::localAddress:
        sortByKey<QString>(entries, ascending, [](const PortEntry& e) { return e.localAddress; });
        break;
    case SortColumn::remote:
        sortByKey<QString>(entries, ascending, [](const PortEntry& e) { return e.remoteEndpoint(); });
        break;
    case SortColumn::state: {
        const std::array<int, 13> ranks = stateLabelRanks();
        sortByKey<int>(entries, ascending,
                       [&ranks](const PortEntry& e) { return ranks[std::size_t(e.state)]; });
        break;
    }
    case SortColumn::pid:
        sortByKey<quint32>(entries, ascending, [](const PortEntry& e) { return e.pid; });
        break;
    case SortColumn::process:
        sortByKey<QString>(entries, ascending,
                           [](const PortEntry& e) { return e.processName.toLower(); });
        break;
    }
}

}  // namespace tavrel
