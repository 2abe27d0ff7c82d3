// SPDX-License-Identifier: MIT
#include "query/scan_index.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

#include "query/entry_text.h"

namespace tavrel {

namespace {

quint32 idOf(const QString& text, QHash<QString, quint32>& ids, std::vector<QString>& distinct)
{
    const auto found = ids.constFind(text);
    if (found != ids.cend())
        return *found;
    const auto id = quint32(distinct.size());
    ids.insert(text, id);
    distinct.push_back(text);
    return id;
}

// Ranks in code-unit order of `keys`, equal keys sharing one rank.
std::vector<quint32> ranksOf(const std::vector<QString>& keys)
{
    std::vector<quint32> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = quint32(i);
    std::sort(order.begin(), order.end(), [&keys](quint32 a, quint32 b) {
        return QString::compare(keys[a], keys[b], Qt::CaseSensitive) < 0;
    });
    std::vector<quint32> ranks(keys.size());
    quint32 rank = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && keys[order[k]] != keys[order[k - 1]])
            ++rank;
        ranks[order[k]] = rank;
    }
    return ranks;
}

int threeWay(quint64 a, quint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Up to four code units from `from` packed into one number that orders like
// the units themselves; missing units count as zero.
quint64 packUnits(QStringView text, qsizetype from)
{
    quint64 packed = 0;
    for (qsizetype i = from; i < from + 4; ++i)
        packed = (packed << 16) | (i < text.size() ? text[i].unicode() : 0u);
    return packed;
}

// Code-unit order of two texts from unit `from` on, the units before it being
// equal: QString's comparison without its call and set-up, for the few units
// an endpoint has left.
int compareFrom(QStringView a, QStringView b, qsizetype from)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = std::min(from, common); i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return threeWay(quint64(a.size()), quint64(b.size()));
}

}  // namespace

ScanIndex::ScanIndex(PortEntryList entries) : m_entries(std::move(entries))
{
    QHash<QString, quint32> addressIds;
    QHash<QString, quint32> nameIds;
    std::vector<QString> addresses;
    std::vector<QString> names;
    m_facts.reserve(std::size_t(m_entries.size()));
    for (const PortEntryPtr& entry : m_entries) {
        const bool isTcp = entry->protocol == PortProtocol::tcp;
        m_facts.push_back({entry->pid, entry->localPort, isTcp, entry->isIpV6, entry->state,
                           idOf(entry->localAddress, addressIds, addresses),
                           idOf(entry->processName, nameIds, names)});
        ++(isTcp ? m_counts.tcp : m_counts.udp);
        // Every UDP socket counts as listening.
        if (!isTcp || entry->state == TcpState::listen)
            ++m_counts.listening;
        if (entry->traffic.rate)
            m_counts.bytesPerSecond = m_counts.bytesPerSecond.value_or(0.0) + *entry->traffic.rate;
    }
    m_counts.total = int(m_entries.size());

    m_addressRanks = ranksOf(addresses);
    for (QString& name : names)
        name = name.toLower();
    m_nameRanks = ranksOf(names);
    makeRemoteRanks();
    makeSearchTexts();
    makePidOrder();
    makeSocketTable();
    makeTrafficRanks();
}

quint32 ScanIndex::trafficRank(TrafficValue value, qsizetype index) const
{
    const std::vector<quint32>& ranks = m_trafficRanks[std::size_t(value)];
    return ranks.empty() ? 0 : ranks[std::size_t(index)];
}

void ScanIndex::makeTrafficRanks()
{
    const auto counted = [](const PortEntryPtr& entry) { return entry->traffic.isCounted(); };
    if (std::none_of(m_entries.begin(), m_entries.end(), counted))
        return;
    // Byte counts are ranked exactly as integers, rates to a thousandth of a
    // byte a second; equal values share a place.
    const auto keyOf = [](const Traffic& traffic, TrafficValue value) -> std::optional<quint64> {
        if (!traffic.isCounted())
            return std::nullopt;
        switch (value) {
        case TrafficValue::received: return traffic.received;
        case TrafficValue::sent: return traffic.sent;
        case TrafficValue::rate:
            if (!traffic.rate)
                return std::nullopt;
            return quint64(std::llround(std::max(0.0, *traffic.rate) * 1000.0));
        }
        return std::nullopt;
    };
    for (const TrafficValue value : {TrafficValue::received, TrafficValue::sent, TrafficValue::rate}) {
        std::vector<std::pair<quint64, quint32>> known;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (const std::optional<quint64> key = keyOf(m_entries[i]->traffic, value))
                known.emplace_back(*key, quint32(i));
        }
        std::sort(known.begin(), known.end());
        std::vector<quint32>& ranks = m_trafficRanks[std::size_t(value)];
        ranks.assign(std::size_t(m_entries.size()), 0);
        quint32 rank = 0;
        for (std::size_t k = 0; k < known.size(); ++k) {
            if (k == 0 || known[k].first != known[k - 1].first)
                ++rank;
            ranks[known[k].second] = rank;
        }
    }
}

void ScanIndex::makeSocketTable()
{
    if (m_entries.isEmpty())
        return;
    // At most half full, so probes stay short.
    std::size_t size = 1;
    while (size < std::size_t(m_entries.size()) * 2)
        size *= 2;
    m_sockets.assign(size, SocketSlot{});
    const std::size_t mask = size - 1;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const std::size_t hash = socketKeyHash(*m_entries[i]);
        std::size_t slot = hash & mask;
        while (m_sockets[slot].entryPlusOne != 0)
            slot = (slot + 1) & mask;
        m_sockets[slot] = {quint32(hash), quint32(i + 1)};
    }
}

void ScanIndex::makePidOrder()
{
    m_byPid.resize(m_facts.size());
    for (std::size_t i = 0; i < m_byPid.size(); ++i)
        m_byPid[i] = quint32(i);
    std::stable_sort(m_byPid.begin(), m_byPid.end(),
                     [this](quint32 a, quint32 b) { return m_facts[a].pid < m_facts[b].pid; });
    // Pid 0 owns no socket for real: on Linux it stands for an owner that
    // cannot be seen, on Windows for the idle process that holds closed
    // connections in TIME_WAIT. Neither is a process the user could act on.
    for (std::size_t k = 0; k < m_byPid.size(); ++k) {
        const quint32 pid = m_facts[m_byPid[k]].pid;
        if (pid != 0 && (k == 0 || pid != m_facts[m_byPid[k - 1]].pid))
            ++m_counts.processes;
    }
}

PortEntryList ScanIndex::portsOfPid(quint32 pid) const
{
    const auto pidOf = [this](quint32 index) { return m_facts[index].pid; };
    const auto first = std::partition_point(m_byPid.begin(), m_byPid.end(),
                                            [&](quint32 index) { return pidOf(index) < pid; });
    const auto last = std::partition_point(first, m_byPid.end(),
                                           [&](quint32 index) { return pidOf(index) == pid; });
    PortEntryList ports;
    ports.reserve(qsizetype(last - first));
    for (auto it = first; it != last; ++it)
        ports.append(m_entries[qsizetype(*it)]);
    return ports;
}

namespace {

// Qt searches long needles with Boyer-Moore but short ones with a rolling hash
// that reads every unit; for those a vectorised scan for the first unit, then
// a check of the rest, is several times faster over megabytes of text.
qsizetype find(QStringView text, QStringView needle, qsizetype from)
{
    if (needle.size() > 5)
        return text.indexOf(needle, from);
    const QChar first = needle.front();
    while (from < text.size()) {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || at + needle.size() > text.size())
            return -1;
        if (text.sliced(at, needle.size()) == needle)
            return at;
        from = at + 1;
    }
    return -1;
}

}  // namespace

void ScanIndex::makeRemoteRanks()
{
    // Every endpoint into one buffer, then views once it has stopped growing;
    // the first twelve units of each (an IPv4 address), packed into three
    // numbers, settle most comparisons without reading the text.
    struct Key {
        quint64 head;
        quint64 next;
        quint64 last;
        QStringView text;
        quint32 entry;
    };
    std::u16string endpoints;
    std::vector<std::size_t> ends;
    ends.reserve(std::size_t(m_entries.size()));
    endpoints.reserve(std::size_t(m_entries.size()) * 24);
    for (const PortEntryPtr& entry : m_entries) {
        EntryTextWriter::appendRemoteEndpoint(endpoints, *entry);
        ends.push_back(endpoints.size());
    }
    std::vector<Key> keys(ends.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        const QStringView text(endpoints.data() + begin, qsizetype(ends[i] - begin));
        keys[i] = {packUnits(text, 0), packUnits(text, 4), packUnits(text, 8), text, quint32(i)};
    }
    const auto compare = [](const Key& a, const Key& b) {
        int c = threeWay(a.head, b.head);
        if (c == 0)
            c = threeWay(a.next, b.next);
        if (c == 0)
            c = threeWay(a.last, b.last);
        // Equal heads may still differ further on, or only in length.
        return c != 0 ? c : compareFrom(a.text, b.text, 12);
    };
    std::sort(keys.begin(), keys.end(),
              [&compare](const Key& a, const Key& b) { return compare(a, b) < 0; });
    m_remoteRanks.assign(keys.size(), 0);
    quint32 rank = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k > 0 && compare(keys[k - 1], keys[k]) != 0)
            ++rank;
        m_remoteRanks[keys[k].entry] = rank;
    }
}

std::vector<char> ScanIndex::entriesContaining(QStringView query) const
{
    if (query.isEmpty())
        return std::vector<char>(m_textEnds.size(), 1);
    std::vector<char> found(m_textEnds.size(), 0);
    const QStringView all(m_texts.data(), qsizetype(m_texts.size()));
    std::size_t entry = 0;
    qsizetype from = 0;
    while (from < all.size()) {
        const qsizetype at = find(all, query, from);
        if (at < 0)
            break;
        while (m_textEnds[entry] <= std::size_t(at))
            ++entry;
        if (std::size_t(at + query.size()) <= m_textEnds[entry]) {
            // One hit is enough: go on with the next entry's text.
            found[entry] = 1;
            from = qsizetype(m_textEnds[entry]);
        } else {
            // The hit runs into the next entry's text: no hit of either.
            from = at + 1;
        }
    }
    return found;
}


void ScanIndex::makeSearchTexts()
{
    EntryTextWriter writer;
    m_textEnds.reserve(std::size_t(m_entries.size()));
    m_texts.reserve(std::size_t(m_entries.size()) * 128);
    for (const PortEntryPtr& entry : m_entries) {
        writer.appendSearchIndex(m_texts, *entry);
        m_textEnds.push_back(m_texts.size());
    }
}

}  // namespace tavrel
