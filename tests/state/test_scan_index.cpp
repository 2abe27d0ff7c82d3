// SPDX-License-Identifier: MIT
// The texts the filter passes write into reused buffers must be exactly the
// entry's own texts, and the one-sweep search must find exactly what a search
// of each entry's text finds.
#include <gtest/gtest.h>

#include "fake_scanner.h"
#include "state/entry_text.h"
#include "state/scan_index.h"

using namespace tavrel;
using tavrel::test::tcpEntry;
using tavrel::test::udpEntry;

namespace {

// Checks two faster ways of handling entry texts against the plain ones. The awkward entries go
// through EntryTextWriter, whose output must equal the strings the entries build themselves, and
// through ScanIndex, whose hits must equal QString::contains on each entry's own text. No expected
// text is spelled out, so a change to the text format needs no change here as long as both ways
// agree.
QString fromU16(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

PortEntryList awkwardEntries()
{
    // Brings together mixed case, letters outside ASCII, control characters, a scoped IPv6
    // address, empty addresses, an empty service name between two others, and the limits 65535 for
    // a port and 4294967295 for a pid.
    return {
        tcpEntry(135, 1234).local(QStringLiteral("0.0.0.0"), 135)
            .process(QStringLiteral("SvcHost.EXE"), QStringLiteral("C:\\Windows\\System32\\svchost.exe"))
            .services({QStringLiteral("RpcSs"), QStringLiteral("DcomLaunch")}),
        tcpEntry(445, 4).v6().local(QStringLiteral("FE80::ABCD%12"), 445)
            .remote(QStringLiteral("::FFFF:10.0.0.1"), 65535).tcp(TcpState::established)
            .process(QStringLiteral("System")),
        udpEntry(53, 0).remote(QStringLiteral("9.9.9.9"), 53).process(QStringLiteral("System Idle Process")),
        tcpEntry(80, 4294967295u).remote(QString(), 0).tcp(TcpState::none)
            .process(QStringLiteral("Неизвестно (PID 4294967295)")),
        tcpEntry(8080, 77).local(QString(), 8080)
            .process(QStringLiteral("İSTANBUL Ω Ǆ"), QStringLiteral("/opt/ÄÖÜ/Straße"))
            .services({QStringLiteral("Служба"), QString(), QStringLiteral("X")}),
        udpEntry(5353, 9).v6().local(QStringLiteral("::"), 5353).process(QStringLiteral("ctl\u0001\tName")),
    };
}

}  // namespace

TEST(EntryTextWriter, WritesTheEntrysOwnTexts)
{
    EntryTextWriter writer;
    // One buffer serves all entries: from the second entry on, writeSearchIndex is handed the
    // previous entry's local endpoint and must replace it, not add to it.
    std::u16string text;
    for (const PortEntryPtr& entry : awkwardEntries()) {
        const std::string name = entry->processName.toStdString();
        writer.writeSearchIndex(text, *entry);
        EXPECT_EQ(fromU16(text), entry->searchIndex()) << name;

        // The append functions add to what the buffer holds, so it is emptied before each of them.
        text.clear();
        EntryTextWriter::appendRemoteEndpoint(text, *entry);
        EXPECT_EQ(fromU16(text), entry->remoteEndpoint()) << name;
        text.clear();
        EntryTextWriter::appendEndpoint(text, entry->localAddress, entry->localPort);
        EXPECT_EQ(fromU16(text), entry->localEndpoint()) << name;

    }
}

TEST(ScanIndex, OneSweepFindsWhatEachEntrysTextContains)
{
    const PortEntryList entries = awkwardEntries();
    // The same index answers all the queries, so anything one search left behind would show in a
    // later one.
    ScanIndex index(entries);

    // Substrings of every entry's text, and pieces that straddle two
    // neighbouring texts, which must match neither.
    QStringList queries{QStringLiteral("t"), QStringLiteral(" "), QStringLiteral("—"),
                        QStringLiteral("x"), QStringLiteral("ß"), QStringLiteral("\u0001\tn"),
                        QStringLiteral("system"), QStringLiteral("[fe80::abcd%12]:445"),
                        QStringLiteral("no such text anywhere")};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString text = entries[i]->searchIndex();
        // Takes the start, the end and a piece from the middle of each text. The joined query for
        // length 2 is the last two characters of one text and the first two of the next.
        for (const qsizetype length : {1, 2, 5, 6, 12}) {
            queries << text.left(length) << text.right(length) << text.mid(text.size() / 2, length);
            if (i + 1 < entries.size())
                queries << text.right(length) + entries[i + 1]->searchIndex().left(length);
        }
    }
    for (const QString& query : queries) {
        // QString::contains finds an empty string in every text, so an empty query would compare
        // nothing useful.
        if (query.isEmpty())
            continue;
        const std::vector<char> hits = index.entriesContaining(query);
        // Fatal, because the loop below reads hits at every entry's position and would run past
        // the end of a shorter vector.
        ASSERT_EQ(hits.size(), std::size_t(entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(bool(hits[std::size_t(i)]), entries[i]->searchIndex().contains(query))
                << "query \"" << query.toStdString() << "\" entry " << i;
        }
        // Asked again after every query, to show that searching leaves the stored text as it was.
        EXPECT_EQ(index.searchText(2).toString(), entries[2]->searchIndex());
    }
}

TEST(ScanIndex, NoEntriesNoHits)
{
    ScanIndex index(PortEntryList{});
    EXPECT_TRUE(index.entriesContaining(QStringLiteral("tcp")).empty());
}
