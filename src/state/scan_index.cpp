// SPDX-License-Identifier: MIT
#include "scan_index.h"

#include "state/entry_text.h"

namespace tavrel {

ScanIndex::ScanIndex(PortEntryList entries) : m_entries(std::move(entries))
{
    m_facts.reserve(std::size_t(m_entries.size()));
    for (const PortEntryPtr& entry : m_entries) {
        m_facts.push_back({entry->pid, entry->localPort, entry->protocol == PortProtocol::tcp,
                           entry->isIpV6, entry->state});
    }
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

std::vector<char> ScanIndex::entriesContaining(QStringView query)
{
    if (!m_hasTexts)
        makeSearchTexts();
    std::vector<char> found(m_textEnds.size(), 0);
    if (query.isEmpty())
        return std::vector<char>(m_textEnds.size(), 1);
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

QStringView ScanIndex::searchText(qsizetype index)
{
    if (!m_hasTexts)
        makeSearchTexts();
    const std::size_t i = std::size_t(index);
    const std::size_t begin = i == 0 ? 0 : m_textEnds[i - 1];
    return QStringView(m_texts.data() + begin, qsizetype(m_textEnds[i] - begin));
}

void ScanIndex::makeSearchTexts()
{
    EntryTextWriter writer;
    m_textEnds.reserve(std::size_t(m_entries.size()));
    m_texts.reserve(std::size_t(m_entries.size()) * 96);
    for (const PortEntryPtr& entry : m_entries) {
        writer.appendSearchIndex(m_texts, *entry);
        m_textEnds.push_back(m_texts.size());
    }
    m_hasTexts = true;
}

}  // namespace tavrel
