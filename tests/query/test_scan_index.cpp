// SPDX-License-Identifier: MIT
// The one-sweep search must find exactly what a search of each entry's text
// finds; the counts and the entries by pid are those of the whole scan.
#include <gtest/gtest.h>

#include "fake_scanner.h"
#include "query/scan_index.h"
#include "reference_texts.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

// Checks the index built over a whole scan: its text search, its counts and its lookup of entries
// by pid. The search is compared, query by query, with a plain search in each entry's own text, so
// that text is the measure of what counts as a hit. Counts and lookups are compared with small
// scans worked out by hand. The entries made here mix protocols, missing addresses, non-ASCII
// names and control characters, to give the search uneven texts to cross.
PortEntryList awkwardEntries()
{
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

TEST(ScanIndex, OneSweepFindsWhatEachEntrysTextContains)
{
    const PortEntryList entries = awkwardEntries();
    const ScanIndex index(entries);

    // Substrings of every entry's text, and pieces that straddle two
    // neighbouring texts, which must match neither.
    QStringList queries{QStringLiteral("t"), QStringLiteral(" "), QStringLiteral("—"),
                        QStringLiteral("x"), QStringLiteral("ß"), QStringLiteral("\u0001\tn"),
                        QStringLiteral("system"), QStringLiteral("[fe80::abcd%12]:445"),
                        QStringLiteral("no such text anywhere")};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString text = searchIndexOf(*entries[i]);
        // Pieces are taken from the start, the end and the middle of each text; a length beyond
        // the text simply gives what there is.
        for (const qsizetype length : {1, 2, 5, 6, 12}) {
            queries << text.left(length) << text.right(length) << text.mid(text.size() / 2, length);
            // The last entry has no neighbour to straddle into. For the others, the end of one
            // text is glued to the start of the next, which would turn up falsely in a sweep that
            // ran across the border between them.
            if (i + 1 < entries.size())
                queries << text.right(length) + searchIndexOf(*entries[i + 1]).left(length);
        }
    }
    for (const QString& query : queries) {
        // Each text contains the empty string, so an empty query would tell nothing about the
        // search; it is left out.
        if (query.isEmpty())
            continue;
        const std::vector<char> hits = index.entriesContaining(query);
        // One flag per entry, in scan order. A wrong size must stop the test before the loop
        // indexes into it.
        ASSERT_EQ(hits.size(), std::size_t(entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // This comparison is case-sensitive, so queries have to be lower case already, as the
            // literals and the pieces cut from the index texts are.
            EXPECT_EQ(bool(hits[std::size_t(i)]), searchIndexOf(*entries[i]).contains(query))
                << "query \"" << query.toStdString() << "\" entry " << i;
        }
    }
}

TEST(ScanIndex, NoEntriesNoHitsNoCounts)
{
    const ScanIndex index(PortEntryList{});
    // No entries means an empty result, not a result holding one false flag.
    EXPECT_TRUE(index.entriesContaining(QStringLiteral("tcp")).empty());
    EXPECT_EQ(index.counts().total, 0);
    EXPECT_EQ(index.counts().processes, 0);
    EXPECT_TRUE(index.portsOfPid(0).isEmpty());
}

TEST(ScanIndex, CountsAndEntriesByPidCoverTheWholeScan)
{
    // Entries of one pid are kept apart from each other on purpose: pid 30 owns positions 0, 2 and
    // 5, and the lookup must gather them in scan order.
    const PortEntryList entries{tcpEntry(1, 30), udpEntry(2, 10), tcpEntry(3, 30).tcp(TcpState::established),
                                udpEntry(4, 0).v6(), tcpEntry(5, 10).v6(), tcpEntry(6, 30)};
    const ScanIndex index(entries);
    EXPECT_EQ(index.counts().total, 6);
    EXPECT_EQ(index.counts().processes, 2) << "pid 0, the owner nobody can see, is no process";
    // UDP entries count as listening here: three TCP listeners and two UDP entries make 5, and
    // only the established connection is left out.
    EXPECT_EQ(index.counts().listening, 5);
    EXPECT_EQ(index.counts().tcp, 4);
    EXPECT_EQ(index.counts().udp, 2);
    EXPECT_EQ(index.portsOfPid(30), (PortEntryList{entries[0], entries[2], entries[5]}));
    EXPECT_EQ(index.portsOfPid(10), (PortEntryList{entries[1], entries[4]}));
    EXPECT_EQ(index.portsOfPid(0), (PortEntryList{entries[3]}));
    // Pid 20 falls between two known pids and 31 lies above the largest, so a lookup that settles
    // for the nearest pid would fail.
    EXPECT_TRUE(index.portsOfPid(20).isEmpty());
    EXPECT_TRUE(index.portsOfPid(31).isEmpty());
}

TEST(ScanIndex, ProcessCountLeavesOutTheUnknownOwner)
{
    // Only 0 is left out. The largest 32-bit pid is a process like others: in the last case pids
    // 1, 0, 1 and 4294967295 give 2, with the repeated 1 counted once.
    const struct {
        PortEntryList entries;
        int processes;
    } cases[] = {
        {{tcpEntry(1, 0), udpEntry(2, 0)}, 0},
        {{tcpEntry(1, 0), tcpEntry(2, 1)}, 1},
        {{tcpEntry(1, 1), tcpEntry(2, 0), tcpEntry(3, 1), tcpEntry(4, 4294967295u)}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanIndex(c.entries).counts().processes, c.processes) << c.entries.size();
}
