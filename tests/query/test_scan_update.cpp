// SPDX-License-Identifier: MIT
// What a scan's worker prepares for the event loop: the comparison with the
// previous scan, the kept entries, the index and the visible list.
#include <gtest/gtest.h>

#include "fake_scanner.h"
#include "query/scan_update.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

QList<quint16> portsOf(const PortEntryList& entries)
{
    QList<quint16> ports;
    for (const PortEntryPtr& e : entries)
        ports.append(e->localPort);
    return ports;
}

}  // namespace

TEST(ScanUpdate, VisibleListIsTheWorkersWhileTheQueryHoldsAndANewPassOtherwise)
{
    const PortEntryList entries{tcpEntry(443, 20), udpEntry(53, 30), tcpEntry(22, 10).v6()};
    ViewQuery query;
    query.column = SortColumn::pid;
    ScanUpdate update = updateScan(entries, nullptr, query);
    ASSERT_EQ(update.index->entries(), entries);
    EXPECT_EQ(update.index->counts().total, 3);
    EXPECT_EQ(portsOf(update.visible.entries), (QList<quint16>{22, 443, 53}));

    ViewQuery other = query;
    other.text = normalizedQuery(QStringLiteral(" TCP"));
    other.ascending = false;
    const VisibleList another = takeVisibleFor(update, other);
    EXPECT_EQ(portsOf(another.entries), (QList<quint16>{443, 22}));
    EXPECT_EQ(another.positions, (std::vector<quint32>{0, 2}));

    // The same query: the loop takes the list as it is, without a pass.
    const auto* made = update.visible.entries.constData();
    const VisibleList same = takeVisibleFor(update, query);
    EXPECT_EQ(same.entries.constData(), made);
    EXPECT_EQ(same.positions, (std::vector<quint32>{2, 0, 1}));
}

namespace {

PortEntryList scanOf(std::initializer_list<EntryBuilder> builders)
{
    PortEntryList entries;
    for (const EntryBuilder& b : builders)
        entries.append(b.build());
    return entries;
}

std::shared_ptr<const ScanIndex> indexOf(const PortEntryList& entries)
{
    return std::make_shared<const ScanIndex>(entries);
}

}  // namespace

TEST(ScanUpdate, ComparesTwoScansBySocketIdentity)
{
    const EntryBuilder listener = tcpEntry(8080, 7).local(QStringLiteral("0.0.0.0"), 8080);
    const EntryBuilder connection = tcpEntry(8080, 7).tcp(TcpState::established)
        .local(QStringLiteral("127.0.0.1"), 8080).remote(QStringLiteral("127.0.0.1"), 50000);
    const EntryBuilder dns = udpEntry(53, 9);
    const EntryBuilder fresh = tcpEntry(9090, 7);

    const PortEntryList before = scanOf({listener, connection, dns});
    EntryBuilder closing = connection;
    closing.tcp(TcpState::closeWait);
    const PortEntryList after = scanOf({fresh, closing, listener});
    const ScanUpdate update = updateScan(after, indexOf(before), ViewQuery{});
    const PortEntryList& stored = update.index->entries();
    const ScanChanges& changes = update.changes;

    EXPECT_TRUE(changes.sincePrevious);
    // Unchanged: the previous object, in the new scan's place.
    EXPECT_EQ(stored[2], before[0]);
    // A new state is the same socket, not a new one, with a new entry.
    EXPECT_EQ(stored[1], after[1]);
    EXPECT_EQ(changes.changed, 1);
    // New and closed.
    EXPECT_EQ(stored[0], after[0]);
    EXPECT_EQ(changes.added, PortEntryList{after[0]});
    EXPECT_EQ(changes.addedKeys, QSet<SocketKey>{socketKey(*fresh.build())});
    EXPECT_EQ(changes.closed, PortEntryList{before[2]});
    // The counts and the lists are made of the kept objects.
    EXPECT_EQ(update.index->portsOfPid(7), (PortEntryList{after[0], after[1], before[0]}));
    EXPECT_EQ(update.visible.entries.size(), 3);
    // The one pairing: each entry's socket in the previous scan, -1 for the new one.
    EXPECT_EQ(changes.pairedBefore, (std::vector<qint32>{-1, 1, 0}));
}

TEST(ScanUpdate, OtherProcessDataIsAChangeOfTheSameSocket)
{
    const EntryBuilder base = tcpEntry(22, 3).process(QStringLiteral("sshd"), QStringLiteral("/usr/sbin/sshd"));
    const struct {
        const char* change;
        EntryBuilder entry;
    } cases[] = {
        {"name", EntryBuilder(base).process(QStringLiteral("sshd2"), QStringLiteral("/usr/sbin/sshd"))},
        {"path gone", EntryBuilder(base).process(QStringLiteral("sshd"))},
        {"services", EntryBuilder(base).services({QStringLiteral("ssh.service")})},
    };
    const PortEntryList before{base.build()};
    for (const auto& c : cases) {
        const PortEntryList after{c.entry.build()};
        const ScanUpdate update = updateScan(after, indexOf(before), ViewQuery{});
        EXPECT_EQ(update.index->entries()[0], after[0]) << c.change;
        EXPECT_EQ(update.changes.changed, 1) << c.change;
        EXPECT_TRUE(update.changes.added.isEmpty() && update.changes.closed.isEmpty()) << c.change;
    }
}

TEST(ScanUpdate, RepeatedKeysArePairedOneToOne)
{
    // Two sockets the key cannot tell apart (one process, one address and
    // port, no remote end), then three, then one.
    const EntryBuilder twin = udpEntry(5353, 11);
    const PortEntryList two = scanOf({twin, twin});
    const PortEntryList three = scanOf({twin, twin, twin});
    const ScanUpdate grown = updateScan(three, indexOf(two), ViewQuery{});
    EXPECT_EQ(grown.changes.added, PortEntryList{three[2]});
    EXPECT_TRUE(grown.changes.closed.isEmpty());
    EXPECT_EQ(grown.index->entries()[0], two[0]);
    EXPECT_EQ(grown.index->entries()[1], two[1]);
    EXPECT_EQ(grown.changes.pairedBefore, (std::vector<qint32>{0, 1, -1}));

    const PortEntryList one = scanOf({twin});
    const ScanUpdate shrunk = updateScan(one, grown.index, ViewQuery{});
    EXPECT_TRUE(shrunk.changes.added.isEmpty());
    EXPECT_EQ(shrunk.changes.closed.size(), 2);
    EXPECT_EQ(shrunk.index->entries()[0], two[0]);
}

TEST(ScanUpdate, AFirstScanHasNothingToCompareWith)
{
    const PortEntryList entries = scanOf({tcpEntry(1), udpEntry(2)});
    const ScanUpdate update = updateScan(entries, nullptr, ViewQuery{});
    EXPECT_FALSE(update.changes.sincePrevious);
    EXPECT_TRUE(update.changes.added.isEmpty());
    EXPECT_TRUE(update.changes.closed.isEmpty());
    EXPECT_EQ(update.index->entries(), entries);

    // Against an empty scan everything is new.
    const ScanUpdate afterNothing = updateScan(entries, indexOf({}), ViewQuery{});
    EXPECT_EQ(afterNothing.changes.added, entries);
}

namespace {

// A scan of ports 1..n (pid = port), then a second one; how the visible list
// of the second follows that of the first, under a query on both.
struct FollowCase {
    const char* name;
    QList<int> before;
    QList<int> after;
    bool onlyListening;          // ports above 100 are connections, not listeners
    std::vector<qint32> previousRow;
    std::vector<qint32> closedRows;
};

PortEntryList portsScan(const QList<int>& ports)
{
    PortEntryList entries;
    for (const int port : ports) {
        EntryBuilder entry = tcpEntry(quint16(port % 100), quint32(port % 100));
        if (port > 100)
            entry.tcp(TcpState::established);
        entries.append(entry.build());
    }
    return entries;
}

class FollowVisible : public ::testing::TestWithParam<FollowCase> {};

}  // namespace

TEST_P(FollowVisible, RowsGoByTheScansPairing)
{
    const FollowCase& c = GetParam();
    ViewQuery query;
    query.onlyListening = c.onlyListening;
    const ScanUpdate first = updateScan(portsScan(c.before), nullptr, query);
    const ScanUpdate second = updateScan(portsScan(c.after), first.index, query);
    const VisibleChanges follow = followVisible(first.visible, first.index->size(), second.visible, second.changes);
    EXPECT_EQ(follow.previousRow, c.previousRow);
    EXPECT_EQ(follow.closedRows, c.closedRows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FollowVisible,
    ::testing::Values(
        FollowCase{"same", {1, 2, 3}, {3, 2, 1}, false, {0, 1, 2}, {}},
        FollowCase{"addedAndClosed", {1, 2, 4}, {4, 1, 3, 5}, false, {0, -1, 2, -1}, {1}},
        FollowCase{"allClosed", {1, 2}, {}, false, {}, {0, 1}},
        // 2 stops listening: it leaves the list, it did not close; 3 closes.
        FollowCase{"leftTheQuery", {1, 2, 3}, {1, 102}, true, {0}, {2}},
        // 2 starts listening again: it comes into the list without being new.
        FollowCase{"cameIntoTheQuery", {1, 102}, {1, 2}, true, {0, -1}, {}}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });
