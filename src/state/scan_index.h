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
    };

    explicit ScanIndex(PortEntryList entries);

    const PortEntryList& entries() const { return m_entries; }
    const Facts& facts(qsizetype index) const { return m_facts[std::size_t(index)]; }

    // For every entry, whether its search text contains `query` (lower case,
    // not empty): one sweep over all texts, which are made by the first call.
    std::vector<char> entriesContaining(QStringView query);
    QStringView searchText(qsizetype index);

private:
    void makeSearchTexts();

    PortEntryList m_entries;
    std::vector<Facts> m_facts;
    std::u16string m_texts;
    std::vector<std::size_t> m_textEnds;
    bool m_hasTexts = false;
};

}  // namespace tavrel
