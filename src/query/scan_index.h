// SPDX-License-Identifier: MIT
#pragma once

// One scan laid out for everything the views ask of it, made once per scan and
// never changed after: the few fields the filters and the numeric columns
// need, packed side by side; the search texts one after another in one buffer;
// the place of every entry's text in each text column's order; the counts; the
// entries by pid. The entries themselves lie scattered over the heap, and
// touching each of them on every keystroke is what would not fit in a frame.
// Being immutable, an index may be made on a worker and read anywhere.

#include <QStringView>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "models/port_entry.h"
#include "query/socket_key.h"

namespace tavrel {

class ScanIndex {
public:
    struct Facts {
        quint32 pid;
        quint16 localPort;
        bool isTcp;
        bool isIpV6;
        TcpState state;
        quint32 addressId;  // the entry's localAddress among the distinct ones
        quint32 nameId;     // the entry's processName among the distinct ones
    };

    // Over the whole scan, whatever the filters.
    struct Counts {
        int total = 0;
        int processes = 0;  // distinct pids, pid 0 (no known owner) left out
        int listening = 0;  // UDP entries and TCP entries in listen
        int tcp = 0;
        int udp = 0;
        // The rates of the connections measured since the previous scan,
        // summed; absent when none was.
        std::optional<double> bytesPerSecond;
    };

    explicit ScanIndex(PortEntryList entries = {});

    const PortEntryList& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    const Facts& facts(qsizetype index) const { return m_facts[std::size_t(index)]; }
    const Counts& counts() const { return m_counts; }

    // Every entry with that pid, in scan order.
    PortEntryList portsOfPid(quint32 pid) const;

    // For every entry, whether its search text contains `query` (lower case,
    // not empty): one sweep over all texts.
    std::vector<char> entriesContaining(QStringView query) const;

    // The place of an entry's text in code-unit order among the scan's texts
    // of that column, equal texts sharing a place: the local address, the
    // lower-cased process name and the remote endpoint. A scan has few
    // addresses and names, so those are ranked per distinct text.
    quint32 addressRank(qsizetype index) const { return m_addressRanks[facts(index).addressId]; }
    quint32 nameRank(qsizetype index) const { return m_nameRanks[facts(index).nameId]; }
    quint32 remoteRank(qsizetype index) const { return m_remoteRanks[std::size_t(index)]; }
    // The place of an entry's received bytes, sent bytes or rate among the
    // scan's known ones, from 1; 0 where it is not known, so unknown values
    // come first in ascending order and last in descending.
    enum class TrafficValue { received, sent, rate };
    quint32 trafficRank(TrafficValue value, qsizetype index) const;
    // Whether any entry has its bytes counted.
    bool anyTrafficCounted() const { return !m_trafficRanks[0].empty(); }

    // Calls `visit` with the position of each entry that names the same socket
    // as `socket` (socketKey), in scan order, until it returns true.
    template <typename Visit>
    void forEachSameSocket(const PortEntry& socket, Visit visit) const;

private:
    // A hash table of the entries by socket key, open addressing with linear
    // probing: the hash (its low half) and the position + 1, 0 for a free slot.
    struct SocketSlot {
        quint32 hash = 0;
        quint32 entryPlusOne = 0;
    };

    void makeSearchTexts();
    void makeRemoteRanks();
    void makePidOrder();
    void makeSocketTable();
    void makeTrafficRanks();

    PortEntryList m_entries;
    std::vector<Facts> m_facts;
    Counts m_counts;
    std::u16string m_texts;
    std::vector<std::size_t> m_textEnds;
    std::vector<quint32> m_addressRanks;
    std::vector<quint32> m_nameRanks;
    std::vector<quint32> m_remoteRanks;
    // By TrafficValue; all three empty when no entry is counted.
    std::array<std::vector<quint32>, 3> m_trafficRanks;
    // Entry positions ordered by pid, scan order within one pid.
    std::vector<quint32> m_byPid;
    std::vector<SocketSlot> m_sockets;  // a power of two in size, or empty
};

template <typename Visit>
void ScanIndex::forEachSameSocket(const PortEntry& socket, Visit visit) const
{
    if (m_sockets.empty())
        return;
    const std::size_t mask = m_sockets.size() - 1;
    const std::size_t hash = socketKeyHash(socket);
    for (std::size_t slot = hash & mask; m_sockets[slot].entryPlusOne != 0; slot = (slot + 1) & mask) {
        const SocketSlot& candidate = m_sockets[slot];
        const qsizetype index = qsizetype(candidate.entryPlusOne) - 1;
        if (candidate.hash == quint32(hash) && sameSocket(*m_entries[index], socket) && visit(index))
            return;
    }
}

}  // namespace tavrel
