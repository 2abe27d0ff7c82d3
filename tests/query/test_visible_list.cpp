// SPDX-License-Identifier: MIT
// Which entries pass the filters and the search, and the order of each column.
#include <gtest/gtest.h>

#include <random>

#include "fake_scanner.h"
#include "query/scan_index.h"
#include "query/visible_list.h"
#include "reference_texts.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

// Checks what a table of port entries shows: filteredEntries drops entries by flags, pid and
// search text, sortedEntries puts them in a column's order, and deriveVisible does both from a
// ScanIndex and an order made beforehand by wholeOrder. Small hand-made lists pin down exact
// results, with local ports serving as names, so portsOf turns a result into a readable list of
// numbers. A generated population of 600 entries then checks the sorting code and the precomputed
// orders against compareEntries, which acts as the reference. Search text goes through
// normalizedQuery before it enters a query.
QList<quint16> portsOf(const PortEntryList& entries)
{
    QList<quint16> ports;
    for (const PortEntryPtr& e : entries)
        ports.append(e->localPort);
    return ports;
}

PortEntryList sorted(const PortEntryList& entries, SortColumn column, bool ascending)
{
    return sortedEntries(entries, column, ascending);
}

// A query with the named flags switched off.
ViewQuery with(std::initializer_list<bool ViewQuery::*> off, bool onlyListening = false)
{
    // A default query lets everything through, so each flag named in the list only has to be
    // cleared; with({}) keeps all five entries in FlagsCombine.
    ViewQuery query;
    for (bool ViewQuery::*flag : off)
        query.*flag = false;
    query.onlyListening = onlyListening;
    return query;
}

PortEntryList search(const PortEntryList& entries, const QString& text)
{
    // The other fields keep their defaults, so only the text can drop an entry.
    ViewQuery query;
    query.text = normalizedQuery(text);
    return filteredEntries(entries, query);
}

}  // namespace

TEST(VisibleOrder, ProtocolOrderIsTcpTcpv6UdpUdpv6)
{
    // The input is in neither expected order, so a sort that did nothing would fail in both
    // directions.
    const PortEntryList entries{udpEntry(1).v6(), tcpEntry(2).v6(), udpEntry(3), tcpEntry(4)};
    EXPECT_EQ(portsOf(sorted(entries, SortColumn::protocol, true)), (QList<quint16>{4, 2, 3, 1}));
    EXPECT_EQ(portsOf(sorted(entries, SortColumn::protocol, false)), (QList<quint16>{1, 3, 2, 4}));
}

TEST(VisibleOrder, AddressesAndRemoteEndpointsCompareAsText)
{
    const PortEntryList byLocal{tcpEntry(1).local(QStringLiteral("9.0.0.1"), 1),
                                tcpEntry(2).local(QStringLiteral("10.0.0.1"), 2),
                                tcpEntry(3).local(QStringLiteral("::1"), 3).v6()};
    // '1' (0x31) < '9' (0x39) < ':' (0x3A).
    EXPECT_EQ(portsOf(sorted(byLocal, SortColumn::localAddress, true)),
              (QList<quint16>{2, 1, 3}));

    const PortEntryList byRemote{
        tcpEntry(1).remote(QStringLiteral("::1"), 443).v6(),
        tcpEntry(2).remote(QStringLiteral("9.9.9.9"), 443),
        udpEntry(3),
        tcpEntry(4).remote(QStringLiteral("10.0.0.1"), 80),
        tcpEntry(5).remote(QStringLiteral("255.255.255.255"), 1),
        tcpEntry(6).remote(QString(), 0),
    };
    // Bracketed IPv6 after every IPv4 endpoint; the dash of UDP and of an empty
    // remote address after everything.
    EXPECT_EQ(portsOf(sorted(byRemote, SortColumn::remote, true)),
              (QList<quint16>{4, 5, 2, 1, 3, 6}));
}

TEST(VisibleOrder, StatesByLabelWithTheDashLastAscendingFirstDescending)
{
    // The labels in ascending order are CLOSED (15), CLOSE_WAIT (14), ESTABLISHED (13), LISTENING
    // (12) and TIME_WAIT (10); the two UDP entries have no state and show the dash.
    const PortEntryList entries{
        tcpEntry(10).tcp(TcpState::timeWait), udpEntry(11), tcpEntry(12).tcp(TcpState::listen),
        tcpEntry(13).tcp(TcpState::established), tcpEntry(14).tcp(TcpState::closeWait),
        udpEntry(9).v6(), tcpEntry(15).tcp(TcpState::closed)};
    // CLOSED < CLOSE_WAIT: 'D' (0x44) < '_' (0x5F).
    EXPECT_EQ(portsOf(sorted(entries, SortColumn::state, true)),
              (QList<quint16>{15, 14, 13, 12, 10, 9, 11}));
    // Descending is not the ascending list reversed: the two dashes move to the front, but they
    // still run 9 before 11 because ties keep ascending ports.
    EXPECT_EQ(portsOf(sorted(entries, SortColumn::state, false)),
              (QList<quint16>{9, 11, 10, 12, 13, 14, 15}));
}

TEST(VisibleOrder, ProcessNamesIgnoreCaseButNotLocale)
{
    // Folded to lower case the names are zeta, alpha, яндекс, ёлка and апп. Without folding,
    // "Zeta" would come before "alpha"; with Russian collation, ё would sort beside е and port 4
    // would come before port 3.
    const PortEntryList entries{
        tcpEntry(1).process(QStringLiteral("Zeta")), tcpEntry(2).process(QStringLiteral("alpha")),
        tcpEntry(3).process(QStringLiteral("Яндекс")), tcpEntry(4).process(QStringLiteral("ёлка")),
        tcpEntry(5).process(QStringLiteral("Апп"))};
    // Code units: 'а' U+0430 < 'я' U+044F < 'ё' U+0451.
    EXPECT_EQ(portsOf(sorted(entries, SortColumn::process, true)),
              (QList<quint16>{2, 1, 5, 3, 4}));
}

TEST(VisibleOrder, TiesRunByPortThenPidAscendingInBothDirections)
{
    // The four entries differ only in port and pid, so they tie in every column of the loop below
    // and the tie-break alone decides their order.
    const PortEntryList entries{tcpEntry(80, 9), tcpEntry(22, 7), tcpEntry(80, 3),
                                tcpEntry(22, 5)};
    for (const SortColumn column : {SortColumn::protocol, SortColumn::state, SortColumn::process}) {
        for (const bool ascending : {true, false}) {
            const PortEntryList result = sorted(entries, column, ascending);
            // Ports repeat here, so the pid has to be part of the key to tell the entries apart.
            QList<std::pair<quint16, quint32>> keys;
            for (const PortEntryPtr& e : result)
                keys.append({e->localPort, e->pid});
            EXPECT_EQ(keys, (QList<std::pair<quint16, quint32>>{{22, 5}, {22, 7}, {80, 3}, {80, 9}}))
                << toString(column).toStdString() << " ascending=" << ascending;
        }
    }
    // By port descending, equal ports still run by pid ascending.
    const PortEntryList byPort = sorted(entries, SortColumn::localPort, false);
    // Only the chosen column is turned round: 80 comes before 22, yet among the two entries on
    // port 80 pid 3 stays ahead of pid 9.
    EXPECT_EQ(byPort[0]->pid, 3u);
    EXPECT_EQ(byPort[1]->pid, 9u);
}

// The key-per-pass sort must order exactly like the comparator read off the
// entries' own texts, for every column and both directions.
namespace {

// Six hundred entries mixing every protocol, family, state, a few addresses,
// pids and names that differ only in case.
PortEntryList mixedPopulation()
{
    // The fixed seed gives one build the same entries on every run, so a failure can be repeated.
    // The tests compare results with a reference and do not list expected ports, so other draws
    // would serve as well.
    std::mt19937 random(7);
    // The empty string matters for the remote column, where an empty address shows as the dash and
    // ties with the UDP entries.
    const QString addresses[] = {QStringLiteral("0.0.0.0"), QStringLiteral("10.1.2.3"),
                                 QStringLiteral("9.8.7.6"), QStringLiteral("::"),
                                 QStringLiteral("fe80::1%3"), QStringLiteral("127.0.0.1"),
                                 QString()};
    // "sshd" and "SSHD", like "Ёж" and "ёж", fold to the same text, so the process column has many
    // ties between names that are spelled differently.
    const QString names[] = {QStringLiteral("sshd"), QStringLiteral("SSHD"),
                             QStringLiteral("Ёж"), QStringLiteral("ёж"), QStringLiteral("Неизвестно (PID 7)"),
                             QStringLiteral("a.b")};
    PortEntryList entries;
    for (int i = 0; i < 600; ++i) {
        // About a third of the entries are UDP; the others take a state cast from a number between
        // 0 and 12.
        EntryBuilder b = (random() % 3 == 0) ? udpEntry(0) : tcpEntry(0).tcp(TcpState(random() % 13));
        // Only 40 ports and 12 pids are possible, which makes 480 pairs for 600 entries. Some
        // entries must therefore share both port and pid, so ties that the port and pid cannot
        // settle are bound to occur.
        b.v6(random() % 2)
            .local(addresses[random() % 7], quint16(random() % 40))
            .remote(addresses[random() % 7], quint16(random() % 3000))
            .pid(random() % 12)
            .process(names[random() % 6]);
        entries.append(b.build());
    }
    return entries;
}

}  // namespace

TEST(VisibleOrder, AgreesWithTheTextComparatorOnAMixedPopulation)
{
    const PortEntryList entries = mixedPopulation();
    // Columns are visited by number from 0 up to SortColumn::process, so a column placed after
    // process in the enumeration would be left out until this bound is changed, here and in the
    // next test.
    for (int c = 0; c <= int(SortColumn::process); ++c) {
        for (const bool ascending : {true, false}) {
            const PortEntryList result = sorted(entries, SortColumn(c), ascending);
            // The size is checked first, because a sort that lost entries could still leave every
            // neighbouring pair in order.
            ASSERT_EQ(result.size(), entries.size());
            // Checking neighbours is enough for the whole list if the comparator is transitive. A
            // result of 0 is accepted, so this test does not fix the order of entries the
            // comparator calls equal; the next one does.
            for (qsizetype i = 1; i < result.size(); ++i) {
                ASSERT_LE(compareEntries(*result[i - 1], *result[i], SortColumn(c), ascending), 0)
                    << toString(SortColumn(c)).toStdString() << " ascending=" << ascending
                    << " at " << i;
            }
        }
    }
}

// A pass that keeps the entries of a whole order, made once per column, gives
// what passes sorted by the text comparator (ties in scan order); either
// direction's whole order follows from the other's.
TEST(VisibleOrder, AWholeOrderGivesTheListOfASortingPass)
{
    // One index serves every column, direction and query below, just as one scan is viewed in many
    // ways.
    const ScanIndex scan(mixedPopulation());
    // The first query stays at its defaults and must give the whole order back unchanged. The
    // second searches names in either case, the third joins a flag with a search, and the fourth
    // joins a state filter with a pid.
    std::vector<ViewQuery> queries(4);
    queries[1].text = normalizedQuery(QStringLiteral("ssh"));
    queries[2].showTcp = false;
    queries[2].text = normalizedQuery(QStringLiteral("::"));
    queries[3].onlyListening = true;
    queries[3].pid = 3;
    for (int c = 0; c <= int(SortColumn::process); ++c) {
        for (const bool ascending : {true, false}) {
            // The order depends on the column and direction but not on the filters, so it is made
            // once here and used for all four queries.
            const std::vector<quint32> order = wholeOrder(scan, SortColumn(c), ascending);
            // Simply reversing the other order would fail: entries that tie on the column run by
            // ascending port and pid in both directions, so each group of ties has to keep its
            // inner order.
            EXPECT_EQ(otherDirection(scan, SortColumn(c), wholeOrder(scan, SortColumn(c), !ascending)), order)
                << toString(SortColumn(c)).toStdString() << " ascending=" << ascending;
            // The query is copied because the column and direction are filled in for this pass.
            for (ViewQuery query : queries) {
                query.column = SortColumn(c);
                query.ascending = ascending;
                // The reference takes the steps the other way round, filtering first and sorting
                // afterwards. The sort has to be stable: entries equal for the comparator then
                // stay in scan order, and the equality check below demands exactly that order.
                PortEntryList expected = filteredEntries(scan.entries(), query);
                std::stable_sort(expected.begin(), expected.end(), [&](const PortEntryPtr& a, const PortEntryPtr& b) {
                    return compareEntries(*a, *b, query.column, query.ascending) < 0;
                });
                EXPECT_EQ(deriveVisible(scan, query, order).entries, expected)
                    << toString(SortColumn(c)).toStdString() << " ascending=" << ascending
                    << " search=" << query.text.toStdString();
            }
        }
    }
}

TEST(VisibleFilter, FlagsCombine)
{
    // Ports 1 and 2 are listening by default and port 3 is established, so exactly one TCP entry
    // is there for the listening filter to drop.
    const PortEntryList entries{tcpEntry(1), tcpEntry(2).v6(), tcpEntry(3).tcp(TcpState::established),
                                udpEntry(4), udpEntry(5).v6()};
    // The filters narrow the list together. In the last case, dropping UDP leaves 1, 2 and 3,
    // dropping IPv4 leaves 2, and port 2 passes because it is listening. UDP has no state to test,
    // so onlyListening keeps ports 4 and 5.
    const struct {
        const char* name;
        ViewQuery filter;
        QList<quint16> ports;
    } cases[] = {
        {"everything", with({}), {1, 2, 3, 4, 5}},
        {"no tcp", with({&ViewQuery::showTcp}), {4, 5}},
        {"no udp", with({&ViewQuery::showUdp}), {1, 2, 3}},
        {"neither protocol", with({&ViewQuery::showTcp, &ViewQuery::showUdp}), {}},
        {"no ipv4", with({&ViewQuery::showIpV4}), {2, 5}},
        {"no ipv6", with({&ViewQuery::showIpV6}), {1, 3, 4}},
        {"only listening keeps udp", with({}, true), {1, 2, 4, 5}},
        {"listening ipv6 tcp", with({&ViewQuery::showUdp, &ViewQuery::showIpV4}, true), {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portsOf(filteredEntries(entries, c.filter)), c.ports) << c.name;
}

TEST(VisibleFilter, ProcessFilterKeepsOnlyThatPid)
{
    // The second argument is the pid: ports 1 and 3 belong to 7, port 2 to 8 and port 4 to 0.
    const PortEntryList entries{tcpEntry(1, 7), udpEntry(2, 8), tcpEntry(3, 7).v6(), udpEntry(4, 0)};
    const struct {
        // An empty optional means no pid filter, while 0 is a pid like the others and selects port
        // 4 alone. Code that treated 0 as "not set" would return all four entries.
        std::optional<quint32> pid;
        bool showIpV6;
        QList<quint16> ports;
    } cases[] = {
        {std::nullopt, true, {1, 2, 3, 4}},
        {7u, true, {1, 3}},
        {7u, false, {1}},
        {0u, true, {4}},
        {9u, true, {}},
    };
    for (const auto& c : cases) {
        ViewQuery query;
        query.pid = c.pid;
        query.showIpV6 = c.showIpV6;
        // The 999 only labels a failure of the case without a pid; no case filters by it.
        EXPECT_EQ(portsOf(filteredEntries(entries, query)), c.ports) << c.pid.value_or(999);
    }
}

TEST(VisibleFilter, SearchIsATrimmedLowerCasedPlainSubstring)
{
    // The third path contains characters that are special in regular expressions and wildcards,
    // and the fourth name has a control character in the middle.
    const PortEntryList entries{
        tcpEntry(135, 1234).process(QStringLiteral("svchost.exe"),
                                    QStringLiteral("C:\\Windows\\System32\\svchost.exe"))
            .services({QStringLiteral("RpcSs")}),
        tcpEntry(5000, 99).tcp(TcpState::established).process(QStringLiteral("Неизвестно (PID 99)")),
        udpEntry(53, 7).process(QStringLiteral("dns"), QStringLiteral("/opt/a.*[b/dns")),
        tcpEntry(6000, 8).process(QStringLiteral("ctl\u0001Name")),
    };
    const struct {
        QString query;
        QList<quint16> ports;
    } cases[] = {
        {QString(), {135, 5000, 53, 6000}},
        {QStringLiteral("   \t "), {135, 5000, 53, 6000}},
        {QStringLiteral("  LISTENING "), {135, 6000}},
        {QStringLiteral("rpcss"), {135}},
        {QStringLiteral("НЕИЗВЕСТНО (pid"), {5000}},
        {QStringLiteral("нЕиЗвЕсТнО"), {5000}},
        {QStringLiteral(".*["), {53}},
        {QStringLiteral("a.*"), {53}},
        {QStringLiteral("s.chost"), {}},
        {QStringLiteral("^tcp"), {}},
        {QStringLiteral("l\u0001n"), {6000}},
        {QStringLiteral("udp 0.0.0.0:53 — —"), {53}},
        {QStringLiteral("127.0.0.1:5000"), {5000}},
        {QStringLiteral("\\windows\\"), {135}},
        {QString(5000, u'x'), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portsOf(search(entries, c.query)), c.ports) << c.query.left(40).toStdString();

    // A query of thousands of characters that the entry really contains.
    const QString longPath = QStringLiteral("/srv/") + QString(4000, u'Ж');
    // The path holds a run of exactly 4000 capital letters, while both queries use the small
    // letter, so a match also needs case folding.
    const PortEntryList longOne{tcpEntry(1).process(QStringLiteral("p"), longPath)};
    EXPECT_EQ(search(longOne, QString(3000, u'ж')).size(), 1);
    // One letter more than the run must find nothing; a search that cut long queries short would
    // still report a match.
    EXPECT_EQ(search(longOne, QString(4001, u'ж')).size(), 0);
}

// Every part of the search text can be found on its own through the scan's
// index, whatever the case of the query and of the text.
TEST(VisibleFilter, SearchFindsEveryField)
{
    // Sets the texts the chained builder calls here do not cover. The builder is passed by value,
    // so the changes stay in this copy, and an empty optional leaves the entry without a command
    // line or user.
    const auto withTexts = [](EntryBuilder builder, const QString& localName, const QString& remoteName,
                              std::optional<QString> commandLine, std::optional<QString> user) {
        builder.entry.localPortName = localName;
        builder.entry.remotePortName = remoteName;
        builder.entry.commandLine = std::move(commandLine);
        builder.entry.user = std::move(user);
        return builder.build();
    };
    // Each query in the table below is meant to hit one entry, so new texts must not repeat words
    // used by another. The last entry has neither command line nor user and has to stay searchable
    // by its other fields.
    const PortEntryList entries{
        withTexts(tcpEntry(8443, 10).tcp(TcpState::established).remote(QStringLiteral("10.1.2.3"), 443)
                      .process(QStringLiteral("python3"), QStringLiteral("/usr/bin/python3.11"))
                      .services({QStringLiteral("web-app.service")}),
                  QString(), QStringLiteral("https"),
                  QStringLiteral("/usr/bin/python3 /srv/Manage.py runserver"), QStringLiteral("www-data")),
        withTexts(tcpEntry(22, 4242).process(QStringLiteral("sshd")), QStringLiteral("SSH"), QString(),
                  QStringLiteral("sshd: /usr/sbin/sshd -D"), QStringLiteral("root")),
        withTexts(udpEntry(5353, 12).v6().local(QStringLiteral("FE80::1"), 5353)
                      .process(QStringLiteral("Служба_Имён")),
                  QStringLiteral("mdns"), QString(), QStringLiteral("Служба_Имён --Режим=ТИХИЙ"),
                  QStringLiteral("КОРП\\Иванов")),
        withTexts(tcpEntry(9000, 0).process(QStringLiteral("Владелец неизвестен")), QString(), QString(),
                  std::nullopt, std::nullopt),
    };
    // The field name appears only in failure messages; the search itself is never told which field
    // to look in.
    const struct {
        const char* field;
        QString query;
        QList<quint16> ports;
    } cases[] = {
        {"protocol", QStringLiteral("UDPv6"), {5353}},
        {"local endpoint", QStringLiteral("[fe80::1]:5353"), {5353}},
        {"remote endpoint", QStringLiteral("10.1.2.3:443"), {8443}},
        {"state", QStringLiteral("Established"), {8443}},
        {"pid", QStringLiteral("4242"), {22}},
        {"process name", QStringLiteral("SSHD"), {22}},
        {"path", QStringLiteral("python3.11"), {8443}},
        {"service", QStringLiteral("WEB-APP"), {8443}},
        {"local port name", QStringLiteral("ssh"), {22}},
        {"local port name, Latin case folded", QStringLiteral("MDNS"), {5353}},
        {"remote port name", QStringLiteral("HTTPS"), {8443}},
        {"command line", QStringLiteral("manage.py"), {8443}},
        {"command line", QStringLiteral("runserver"), {8443}},
        {"command line, Cyrillic case folded", QStringLiteral("режим=тихий"), {5353}},
        {"user", QStringLiteral("WWW-DATA"), {8443}},
        {"user", QStringLiteral("root"), {22}},
        {"user, Cyrillic case folded", QStringLiteral("корп\\иванов"), {5353}},
        {"user, Cyrillic upper-cased query", QStringLiteral("ИВАНОВ"), {5353}},
        {"unknown owner", QStringLiteral("владелец"), {9000}},
        {"nothing", QStringLiteral("telnet"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portsOf(search(entries, c.query)), c.ports) << c.field << ": " << c.query.toStdString();
}
