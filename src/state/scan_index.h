// SPDX-License-Identifier: MIT
#pragma once

// What the filter and sort passes read of one scan, laid out for a pass over
// 100,000 entries within a frame: the few fields the filters and the numeric
// columns need, packed side by side, and the search texts one after another in
// one buffer. The entries themselves lie scattered over the heap, and touching
// each of them on every keystroke is what would not fit. Entries never change,
// so the index stays true for as long as the list it was made from.

#include <QStringView>

#include <memory>
#include <string>
#include <vector>

#include "models/port_entry.h"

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

    explicit ScanIndex(PortEntryList entries);

    const PortEntryList& entries() const { return m_entries; }
    const Facts& facts(qsizetype index) const { return m_facts[std::size_t(index)]; }

    // For every entry, whether its search text contains `query` (lower case,
    // not empty): one sweep over all texts, which are made by the first call.
    std::vector<char> entriesContaining(QStringView query);
    QStringView searchText(qsizetype index);

    // The place of each distinct local address (by addressId) in text order,
    // and of each distinct lower-cased process name (by nameId); equal texts
    // share a place. A scan has few of either, so a sort by those columns
    // orders a few hundred texts and then only numbers. Made on first use.
    const std::vector<quint32>& addressRanks();
    const std::vector<quint32>& nameRanks();
    // The same for remoteEndpoint, which is mostly distinct: by entry index.
    const std::vector<quint32>& remoteRanks();

private:
    void makeSearchTexts();

    PortEntryList m_entries;
    std::vector<Facts> m_facts;
    std::u16string m_texts;
    std::vector<std::size_t> m_textEnds;
    bool m_hasTexts = false;
    std::vector<QString> m_addresses;
    std::vector<QString> m_names;
    std::vector<quint32> m_addressRanks;
    std::vector<quint32> m_nameRanks;
    std::vector<quint32> m_remoteRanks;
    bool m_hasRemoteRanks = false;
};

}  // namespace tavrel
