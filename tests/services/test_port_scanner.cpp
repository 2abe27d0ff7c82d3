// SPDX-License-Identifier: MIT
// The scanner's join over fixed native reads, its names, and how its errors
// reach the caller.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUnhandledException>

#include <map>
#include <stdexcept>

#include "fake_scanner.h"
#include "query/visible_text.h"
#include "services/port_scanner.h"
#include "services/scan_error.h"

using namespace tavrel;
using native::RawSocketRow;
using namespace Qt::StringLiterals;

namespace {

// Builds a TCP row bound to loopback. The default state code 2 makes it a listener, so tests that
// want a connection pass 5 or 11 instead.
RawSocketRow tcpRow(std::uint16_t port, std::uint32_t pid, std::uint32_t stateCode = 2)
{
    RawSocketRow row;
    row.isTcp = true;
    row.localAddress = "127.0.0.1";
    row.localPort = port;
    row.remoteAddress = "0.0.0.0";
    row.stateCode = stateCode;
    row.pid = pid;
    return row;
}

// Builds a UDP row by leaving isTcp and remoteAddress at their defaults, so its entry has no peer
// address. The state code can still be set, which lets a test show that the code is ignored for
// UDP.
RawSocketRow udpRow(std::uint16_t port, std::uint32_t pid, std::uint32_t stateCode = 0)
{
    RawSocketRow row;
    row.isIpV6 = true;
    row.localAddress = "::";
    row.localPort = port;
    row.stateCode = stateCode;
    row.pid = pid;
    return row;
}

// Native reads over fixed data that count the path reads per pid and record
// the order in which the reads happen.
struct FixedNative {
    // Copied out at each table read, so a test can swap the rows between two scans of one fixture.
    std::vector<RawSocketRow> rows;
    std::vector<native::SocketTable> unreadTables;
    native::ProcessNames names;
    native::ProcessParents parents;
    native::ServicesByPid services;
    // A pid missing here makes the path read return nullopt, which stands for a process whose path
    // can't be read.
    std::map<std::int64_t, std::u16string> paths;
    std::map<std::int64_t, native::ProcessFacts> facts;
    std::map<std::int64_t, std::uint64_t> startTimes;  // for processes without sockets
    bool elevated = true;
    native::PortNames portNames;

    // The counters add up over the life of the fixture and are not reset by reads(). They are
    // plain containers without a lock, so the callbacks must not run at the same time as each
    // other.
    std::map<std::int64_t, int> pathReads;
    std::map<std::int64_t, int> factReads;
    std::map<std::int64_t, int> startTimeReads;
    // Holds the table, name, service, path and elevation reads. Fact, start time and port name
    // reads are not logged here, so an exact comparison of this list says nothing about them.
    std::vector<std::string> calls;
    std::vector<bool> trafficAsked;  // by each table read

    // The callbacks capture this fixture by pointer. It must outlive and stay in place for any
    // scan that uses them, and a change made to its fields later is seen by the next read.
    NativeReads reads()
    {
        NativeReads r;
        r.readSocketTables = [this](const native::TableReadOptions& options) {
            calls.push_back("tables");
            trafficAsked.push_back(options.traffic);
            return native::SocketTables{rows, unreadTables};
        };
        r.readProcessList = [this] {
            calls.push_back("names");
            return native::ProcessList{names, parents};
        };
        // Counts the read even when the pid has no facts, then returns a default ProcessFacts, so
        // unreadable processes are counted like readable ones.
        r.readProcessFacts = [this](std::int64_t pid) {
            ++factReads[pid];
            const auto found = facts.find(pid);
            return found != facts.end() ? found->second : native::ProcessFacts{};
        };
        r.readProcessStartTime = [this](std::int64_t pid) -> std::optional<std::uint64_t> {
            ++startTimeReads[pid];
            if (const auto found = startTimes.find(pid); found != startTimes.end())
                return found->second;
            return std::nullopt;
        };
        r.readServicesByPid = [this] { calls.push_back("services"); return services; };
        r.readProcessPath = [this](std::int64_t pid) -> std::optional<std::u16string> {
            calls.push_back("path");
            ++pathReads[pid];
            if (const auto found = paths.find(pid); found != paths.end())
                return found->second;
            return std::nullopt;
        };
        r.isElevated = [this] { calls.push_back("elevated"); return elevated; };
        // The trailing reference type matters: without it the lambda would return a copy of the
        // table instead of the fixture's own one.
        r.readPortNames = [this]() -> const native::PortNames& { return portNames; };
        return r;
    }
};

}  // namespace

TEST(Collect, NoRowsGiveNoEntriesButStillTimeAndElevationAndNoPathRead)
{
    FixedNative native;
    native.elevated = true;
    const ScanResult result = collect(native.reads());
    EXPECT_TRUE(result.entries.isEmpty());
    EXPECT_TRUE(result.elevated);
    // Only a lower bound is checked, since a scan over fixed data can be short enough to round
    // down to zero.
    EXPECT_GE(result.elapsed.count(), 0);
    EXPECT_TRUE(native.pathReads.empty());
    // Comparing the whole list pins the order of the reads and also shows that no path read was
    // slipped in between them.
    EXPECT_EQ(native.calls, (std::vector<std::string>{"tables", "names", "services", "elevated"}));
}

TEST(Collect, ReadsEachPathOnceInFirstOccurrenceOrderAndElevationLast)
{
    FixedNative native;
    for (std::uint16_t port = 1; port <= 10; ++port)
        native.rows.push_back(tcpRow(port, 700));
    // The UDP row goes in after ports 1, 2 and 3, so it becomes entry 3 of 11. Pid 900 thus first
    // occurs after pid 700, with more rows of 700 behind it.
    native.rows.insert(native.rows.begin() + 3, udpRow(53, 900));
    native.paths[700] = u"/usr/bin/seven";
    std::vector<std::int64_t> order;
    NativeReads reads = native.reads();
    // The init capture copies the fixture's callback before the assignment replaces it. Calling
    // reads.readProcessPath from the body instead would make the wrapper call itself without end.
    reads.readProcessPath = [&, inner = reads.readProcessPath](std::int64_t pid) {
        order.push_back(pid);
        return inner(pid);
    };

    const ScanResult result = collect(reads);
    ASSERT_EQ(result.entries.size(), 11);
    EXPECT_EQ(native.pathReads[700], 1);
    EXPECT_EQ(native.pathReads[900], 1);
    EXPECT_EQ(order, (std::vector<std::int64_t>{700, 900}));
    EXPECT_EQ(native.calls.back(), "elevated");
    EXPECT_EQ(result.entries[0]->processPath, QStringLiteral("/usr/bin/seven"));
    // Pid 900 was asked for but has no path in the fixture, so its entry must hold nullopt and not
    // an empty string.
    EXPECT_EQ(result.entries[3]->processPath, std::nullopt);
}

TEST(Collect, CopiesRowsInTableOrder)
{
    FixedNative native;
    RawSocketRow established = tcpRow(5000, 321, 5);
    established.isIpV6 = true;
    // The zone suffix after the percent sign is part of the address text and has to come through
    // the join unchanged.
    established.localAddress = "fe80::1%12";
    established.remoteAddress = "::1";
    established.remotePort = 443;
    native.rows = {established, udpRow(5353, 321)};
    native.names[321] = u"Браузер.exe";

    const ScanResult result = collect(native.reads());
    ASSERT_EQ(result.entries.size(), 2);
    const PortEntry& tcp = *result.entries[0];
    EXPECT_EQ(tcp.protocol, PortProtocol::tcp);
    EXPECT_TRUE(tcp.isIpV6);
    EXPECT_EQ(tcp.localAddress, QStringLiteral("fe80::1%12"));
    EXPECT_EQ(tcp.localPort, 5000);
    EXPECT_EQ(tcp.remoteAddress, QStringLiteral("::1"));
    EXPECT_EQ(tcp.remotePort, 443);
    EXPECT_EQ(tcp.state, TcpState::established);
    EXPECT_EQ(tcp.pid, 321u);
    EXPECT_EQ(tcp.processName, QStringLiteral("Браузер.exe"));
    const PortEntry& udp = *result.entries[1];
    EXPECT_EQ(udp.protocol, PortProtocol::udp);
    EXPECT_EQ(udp.localPort, 5353);
    EXPECT_TRUE(udp.remoteAddress.isEmpty());
}

TEST(Collect, StateComesFromTheCodeForTcpOnly)
{
    // Codes 2 and 12 map to states, while 0, 13 and the largest 32-bit value must all fall back to
    // none rather than be cast blindly. The UDP rows carry 2 and 5, which would mean listen and
    // established on a TCP row.
    const struct {
        RawSocketRow row;
        TcpState state;
    } cases[] = {
        {tcpRow(1, 1, 2), TcpState::listen},
        {tcpRow(1, 1, 12), TcpState::deleteTcb},
        {tcpRow(1, 1, 0), TcpState::none},
        {tcpRow(1, 1, 13), TcpState::none},
        {tcpRow(1, 1, 0xFFFFFFFF), TcpState::none},
        {udpRow(1, 1, 0), TcpState::none},
        {udpRow(1, 1, 2), TcpState::none},
        {udpRow(1, 1, 5), TcpState::none},
    };
    for (const auto& c : cases) {
        FixedNative native;
        native.rows = {c.row};
        const ScanResult result = collect(native.reads());
        ASSERT_EQ(result.entries.size(), 1);
        EXPECT_EQ(result.entries[0]->state, c.state)
            << "tcp=" << c.row.isTcp << " code=" << c.row.stateCode;
    }
}

TEST(Collect, EntriesShareTheirProcessesServiceListsAndAddresses)
{
    FixedNative native;
    native.rows = {tcpRow(1, 10), udpRow(2, 10), tcpRow(3, 20), udpRow(4, 30)};
    native.services[10] = {u"RpcSs", u"Служба"};
    // Pid 30 is listed with no services and pid 20 is not listed at all; both must come out as an
    // empty list.
    native.services[30] = {};

    const ScanResult result = collect(native.reads());
    ASSERT_EQ(result.entries.size(), 4);
    const QStringList& first = result.entries[0]->services;
    EXPECT_EQ(first, (QStringList{QStringLiteral("RpcSs"), QStringLiteral("Служба")}));
    // isSharedWith is true when both lists use the same data block, so two equal lists built
    // separately for pid 10 would fail here.
    EXPECT_TRUE(first.isSharedWith(result.entries[1]->services));
    EXPECT_TRUE(result.entries[2]->services.isEmpty());
    EXPECT_TRUE(result.entries[3]->services.isEmpty());
    // So do entries of one address.
    EXPECT_TRUE(result.entries[0]->localAddress.isSharedWith(result.entries[2]->localAddress));
}

TEST(Collect, SomeTablesUnreadIsAPartialResultNamingThem)
{
    FixedNative native;
    native.rows = {tcpRow(80, 10)};
    // Two of the four tables fail while a row still arrives, so the scan succeeds and reports the
    // missing tables as text, in the order given.
    native.unreadTables = {native::SocketTable::tcpV6, native::SocketTable::udpV6};
    const ScanResult result = collect(native.reads());
    ASSERT_EQ(result.entries.size(), 1);
    EXPECT_EQ(result.unreadTables,
              (QStringList{QStringLiteral("TCP IPv6"), QStringLiteral("UDP IPv6")}));

    native.unreadTables.clear();
    EXPECT_TRUE(collect(native.reads()).unreadTables.isEmpty());
}

TEST(Collect, NoTableReadIsAScanErrorNotAnEmptyScan)
{
    FixedNative native;
    native.unreadTables = {native::SocketTable::tcpV4, native::SocketTable::tcpV6,
                           native::SocketTable::udpV4, native::SocketTable::udpV6};
    EXPECT_THROW(collect(native.reads()), ScanError);
    // The error must be raised right after the table read, before names or services are touched.
    // This check has to come before the scan below, which reads the tables again and adds to the
    // same list.
    EXPECT_EQ(native.calls, std::vector<std::string>{"tables"});

    // Through the scanner: the scan fails with the message, not an empty result.
    PortScanner scanner(native.reads());
    QFuture<ScanResult> future = scanner.scan({});
    ASSERT_TRUE(test::waitFor([&] { return future.isFinished(); }));
    std::exception_ptr error;
    try {
        // result() rethrows what the scan threw. The exception is kept as a pointer so that
        // errorMessage can be tried on it, and the pointer stays null if nothing was thrown.
        future.result();
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(errorMessage(error), QStringLiteral("не удалось прочитать ни одной таблицы сокетов"));
}

TEST(Collect, NamesTheLocalPortAndTheRemotePortOfAConnection)
{
    FixedNative native;
    // Names belong to a port and protocol pair: 443 is https over TCP but quic over UDP, while 53
    // and 22 are each named for one protocol only.
    native.portNames = native::PortNames(native::parseServices(
        "https 443/tcp\nquic 443/udp\ndomain 53/udp\nssh 22/tcp\nhttp 80/tcp\n"));
    // Starts from a listener row and gives it a peer, so the state code alone decides whether the
    // remote port counts. Ports 22 and 80 appear below with state 11, where the peer is named
    // http, and with state 2, where it stays unnamed.
    const auto connection = [](std::uint16_t local, std::uint16_t remote, std::uint32_t state) {
        RawSocketRow row = tcpRow(local, 1, state);
        row.remoteAddress = "127.0.0.1";
        row.remotePort = remote;
        return row;
    };
    const struct {
        const char* what;
        RawSocketRow row;
        QString local;
        QString remote;
    } cases[] = {
        {"listener", tcpRow(443, 1), QStringLiteral("https"), QString()},
        {"tcp port named for udp only", tcpRow(53, 1), QString(), QString()},
        {"udp", udpRow(443, 1), QStringLiteral("quic"), QString()},
        {"udp named for tcp only", udpRow(22, 1), QString(), QString()},
        {"client of a named port", connection(50000, 443, 5), QString(), QStringLiteral("https")},
        {"both ends named", connection(22, 80, 11), QStringLiteral("ssh"), QStringLiteral("http")},
        {"a listener's remote port is no peer's", connection(22, 80, 2), QStringLiteral("ssh"),
         QString()},
        {"unnamed", connection(50000, 50001, 5), QString(), QString()},
    };
    for (const auto& c : cases) {
        // The fixture is reused and only its row is replaced, so the port names stay the same for
        // all cases.
        native.rows = {c.row};
        const ScanResult result = collect(native.reads());
        ASSERT_EQ(result.entries.size(), 1);
        EXPECT_EQ(result.entries[0]->localPortName, c.local) << c.what;
        EXPECT_EQ(result.entries[0]->remotePortName, c.remote) << c.what;
    }
}

// Names from a services file on disk that someone other than the user wrote:
// bytes that are not UTF-8 become U+FFFD, and what could hide or reorder the
// text reaches the views as it is written, for them to spell out.
TEST(Collect, PortNamesFromAHostileServicesFileAreTextToSpellOut)
{
    const QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("services"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // In the third name, C3 opens a two-byte UTF-8 sequence but 28 is a plain parenthesis and
    // can't continue it. Only the C3 byte is replaced, and the parenthesis survives in the
    // expected name.
    file.write("\xE2\x80\xAEtxt.exe 80/tcp\n"  // right-to-left override
               "a\x1B[2Jb 81/tcp\n"             // a terminal's clear-screen
               "bad\xC3\x28utf8 82/tcp\n"
               "zero\xE2\x80\x8Bwidth 83/tcp\n");
    // Closing flushes QFile's buffer; readPortNames opens the file by its path and could otherwise
    // find it empty.
    file.close();

    FixedNative native;
    native.portNames = native::readPortNames(path.toStdString());
    // name is what the entry must hold, with the odd characters still in it, and shown is what
    // visibleText makes of it. For port 82 the two are equal, because U+FFFD is itself visible and
    // is left alone.
    const struct {
        std::uint16_t port;
        QString name;
        QString shown;
    } cases[] = {
        {80, u"\u202Etxt.exe"_s, u"⟨U+202E⟩txt.exe"_s},
        {81, u"a\x1B[2Jb"_s, u"a⟨U+001B⟩[2Jb"_s},
        {82, u"bad\uFFFD(utf8"_s, u"bad\uFFFD(utf8"_s},
        {83, u"zero\u200Bwidth"_s, u"zero⟨U+200B⟩width"_s},
    };
    for (const auto& c : cases) {
        native.rows = {tcpRow(c.port, 1)};
        const ScanResult result = collect(native.reads());
        ASSERT_EQ(result.entries.size(), 1);
        EXPECT_EQ(result.entries[0]->localPortName, c.name) << c.port;
        EXPECT_EQ(visibleText(result.entries[0]->localPortName), c.shown) << c.port;
    }
}

TEST(Collect, FactsAreReadOncePerProcessAndSharedByItsSockets)
{
    FixedNative native;
    // Pid 700 owns rows 0, 2 and 3, with a row of pid 900 in between, so its facts have to be
    // remembered by pid and not just carried over from the row before.
    native.rows = {tcpRow(80, 700), udpRow(53, 900), tcpRow(443, 700), udpRow(5353, 700)};
    native.facts[700] = native::ProcessFacts{.commandLine = u"python3 manage.py runserver",
                                             .user = u"WEB\\django",
                                             .startTime = 133'500'000'000'000'000,
                                             .imageDeleted = true};

    const ScanResult result = collect(native.reads());
    // The whole map is compared, so a second read of either pid or a read of some other pid would
    // both fail.
    EXPECT_EQ(native.factReads, (std::map<std::int64_t, int>{{700, 1}, {900, 1}}));
    ASSERT_EQ(result.entries.size(), 4);
    for (int i : {0, 2, 3}) {
        const PortEntry& entry = *result.entries[i];
        EXPECT_EQ(entry.commandLine, QStringLiteral("python3 manage.py runserver"));
        EXPECT_EQ(entry.user, QStringLiteral("WEB\\django"));
        EXPECT_EQ(entry.processStartTime, 133'500'000'000'000'000u);
        EXPECT_TRUE(entry.imageDeleted);
    }
    // Pid 900 has no facts in the fixture. Its fields must stay nullopt, which keeps unknown apart
    // from an empty command line or user.
    const PortEntry& unreadable = *result.entries[1];
    EXPECT_EQ(unreadable.commandLine, std::nullopt);
    EXPECT_EQ(unreadable.user, std::nullopt);
    EXPECT_EQ(unreadable.processStartTime, std::nullopt);
    EXPECT_FALSE(unreadable.imageDeleted);
}

// A scan large enough to be joined in parts is still joined row by row, in
// table order, each entry with its own row's fields and its process's facts.
TEST(Collect, ALargeScanIsJoinedRowByRowInTableOrder)
{
    FixedNative native;
    native.portNames = native::PortNames(native::parseServices("https 443/tcp\n"));
    const std::uint32_t pids[] = {10, 20, 30};
    for (const std::uint32_t pid : pids) {
        // The digit is the pid divided by ten, so pids 10, 20 and 30 are named p1, p2 and p3, and
        // a value taken from the wrong process shows up in every derived text.
        const std::u16string n = u"p" + std::u16string(1, char16_t(u'0' + pid / 10));
        native.names[pid] = n;
        native.paths[pid] = u"/usr/bin/" + n;
        native.services[pid] = {n + u".service"};
        native::ProcessFacts facts;
        facts.commandLine = n + u" --serve";
        facts.user = u"u" + n;
        native.facts[pid] = facts;
        // Pid 10 is the root and the parent of the other two. No start times are set, so nothing
        // rules it out as a parent and p1 is the name expected for their rows.
        if (pid != 10)
            native.parents[pid] = 10;
    }
    for (int i = 0; i < 20000; ++i) {
        // The owner changes every seven rows, so neighbouring rows often share a process but no
        // process has one unbroken block. Row 8, for example, has 8 / 7 = 1 and belongs to pid 20.
        const std::uint32_t pid = pids[(i / 7) % 3];
        // Every third row uses the named port 443. The others use 1000 + i, at most 20999, which
        // fits in 16 bits.
        const auto port = std::uint16_t(i % 3 == 0 ? 443 : 1000 + i);
        // Even rows are TCP connections and odd rows are UDP. Row 8 is therefore TCP on port 1008,
        // and row 9 is UDP on port 443, which must stay unnamed because the services text lists
        // 443 for TCP only.
        RawSocketRow row = i % 2 ? udpRow(port, pid) : tcpRow(port, pid, 5);
        if (row.isTcp) {
            row.remoteAddress = i % 4 ? "127.0.0.1" : "10.0.0.1";
            row.remotePort = 443;
        }
        native.rows.push_back(row);
    }

    const ScanResult result = collect(native.reads());
    ASSERT_EQ(result.entries.size(), qsizetype(native.rows.size()));
    for (std::size_t i = 0; i < native.rows.size(); ++i) {
        const RawSocketRow& row = native.rows[i];
        // A null entry would mean a row that no part of the join filled in. ASSERT stops here,
        // since the next line dereferences the pointer.
        ASSERT_TRUE(result.entries[qsizetype(i)]) << i;
        const PortEntry& e = *result.entries[qsizetype(i)];
        const QString name = QString::fromStdU16String(native.names[row.pid]);
        // A wrong pid means the rows are out of step, so the test stops at the first one instead
        // of reporting thousands of follow-on mismatches.
        ASSERT_EQ(e.pid, row.pid) << i;
        EXPECT_EQ(e.localPort, row.localPort) << i;
        EXPECT_EQ(e.localAddress, QString::fromStdString(row.localAddress)) << i;
        EXPECT_EQ(e.remoteAddress, QString::fromStdString(row.remoteAddress)) << i;
        EXPECT_EQ(e.protocol, row.isTcp ? PortProtocol::tcp : PortProtocol::udp) << i;
        EXPECT_EQ(e.processName, name) << i;
        EXPECT_EQ(e.processPath, QStringLiteral("/usr/bin/") + name) << i;
        EXPECT_EQ(e.services, QStringList{name + QStringLiteral(".service")}) << i;
        EXPECT_EQ(e.commandLine, name + QStringLiteral(" --serve")) << i;
        EXPECT_EQ(e.user, QStringLiteral("u") + name) << i;
        EXPECT_EQ(e.parentName, row.pid == 10 ? QString() : QStringLiteral("p1")) << i;
        EXPECT_EQ(e.localPortName, row.isTcp && row.localPort == 443 ? QStringLiteral("https") : QString())
            << i;
        EXPECT_EQ(e.remotePortName, row.isTcp ? QStringLiteral("https") : QString()) << i;
    }
}

TEST(Collect, ProcessesAreEveryListedPidWithItsStartTime)
{
    FixedNative native;
    native.names = {{1, u"init"}, {700, u"server"}, {900, u"gone"}, {1234, u"editor"}};
    // Pid 4711 owns a socket but is not in the process list, so it gets an entry and yet must not
    // appear among the processes.
    native.rows = {tcpRow(80, 700), tcpRow(81, 4711)};
    native.facts[700].startTime = 50;
    // Pid 700 also has a start time of 999 here, which must lose to the 50 from its facts. Pid 900
    // has none, so it stays in the result with nullopt.
    native.startTimes = {{1, 10}, {1234, 70}, {700, 999}};

    const ScanResult result = collect(native.reads());
    const QHash<quint32, std::optional<quint64>> expected{
        {1, 10}, {700, 50}, {900, std::nullopt}, {1234, 70}};
    EXPECT_EQ(result.processes, expected);
    // The processes with sockets had theirs read with their facts.
    EXPECT_EQ(native.startTimeReads, (std::map<std::int64_t, int>{{1, 1}, {900, 1}, {1234, 1}}));
}

TEST(Collect, ParentIsNamedFromTheListUnlessItStartedAfterTheChild)
{
    // Only a parent that started strictly later than the child is refused: 300 against 200 means
    // the pid now belongs to another process, while equal or unknown times still give the name.
    const struct {
        const char* what;
        std::optional<std::uint32_t> parent;  // absent: the list has no entry for the child
        std::optional<std::uint64_t> parentStart;
        std::optional<std::uint64_t> childStart;
        QString name;
    } cases[] = {
        {"started before", 10, 100, 200, QStringLiteral("explorer.exe")},
        {"started together", 10, 200, 200, QStringLiteral("explorer.exe")},
        {"start unknown", 10, std::nullopt, 200, QStringLiteral("explorer.exe")},
        {"child start unknown", 10, 100, std::nullopt, QStringLiteral("explorer.exe")},
        {"pid given anew", 10, 300, 200, QString()},
        {"parent gone", 11, std::nullopt, 200, QString()},
        {"parent unnamed", 12, 100, 200, QString()},
        {"no parent field", std::nullopt, 100, 200, QString()},
    };
    for (const auto& c : cases) {
        FixedNative native;
        native.names = {{10, u"explorer.exe"}, {12, u""}, {500, u"child.exe"}};
        // Without a parent in the case, the child is taken off the list too, so its parent pid has
        // to come out as nullopt.
        if (c.parent)
            native.parents[500] = *c.parent;
        else
            native.names.erase(500);
        if (c.parentStart)
            native.startTimes[10] = native.startTimes[12] = *c.parentStart;
        // The child owns a socket, so its start time comes with its facts; the parent has no
        // socket and is looked up through the start time read.
        native.facts[500].startTime = c.childStart;
        native.rows = {tcpRow(80, 500)};
        const ScanResult result = collect(native.reads());
        ASSERT_EQ(result.entries.size(), 1);
        // The parent pid is reported as listed even when the name is withheld, so 10 is still
        // expected in the case where that pid was given anew.
        EXPECT_EQ(result.entries[0]->parentPid, c.parent) << c.what;
        EXPECT_EQ(result.entries[0]->parentName, c.name) << c.what;
    }
}

TEST(Collect, PathThatIsNotValidUtf16StaysRecognisable)
{
    FixedNative native;
    native.rows = {tcpRow(80, 700)};
    // DCE9 is a low surrogate with no high one before it, which makes the string invalid UTF-16.
    // It follows the eight characters of "/opt/caf", hence index 8 below; a conversion that put
    // U+FFFD in its place would lose it.
    native.paths[700] = u"/opt/caf\xDCE9/server";
    const ScanResult result = collect(native.reads());
    ASSERT_EQ(result.entries.size(), 1);
    ASSERT_TRUE(result.entries[0]->processPath.has_value());
    EXPECT_FALSE(result.entries[0]->processPath->isValidUtf16());
    EXPECT_EQ(result.entries[0]->processPath->at(8), QChar(0xDCE9));
}

TEST(ResolveName, ListedNameElseFixedNamesElseUnknown)
{
    const native::ProcessNames names{
        {0, u"Idle"}, {4, u""}, {8, u"svchost.exe"}, {12, u""}, {16, u"Программа"}};
    // The largest 32-bit pid is included because a signed conversion on the way to the text would
    // print it as -1.
    const struct {
        quint32 pid;
        QString name;
    } cases[] = {
        {0, QStringLiteral("Idle")},                    // listed wins, also for 0
        {4, QStringLiteral("System")},                  // empty counts as missing
        {8, QStringLiteral("svchost.exe")},
        {12, QStringLiteral("Неизвестно (PID 12)")},   // empty, not 0 or 4
        {16, QStringLiteral("Программа")},
        {4711, QStringLiteral("Неизвестно (PID 4711)")},
        {4294967295u, QStringLiteral("Неизвестно (PID 4294967295)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveName(c.pid, names, HostSystem::windows), c.name) << c.pid;

    // With an empty list the fixed names take over: 0 and 4 have their own, which the first list
    // couldn't show for 0 because a listed name wins there.
    const native::ProcessNames none;
    EXPECT_EQ(resolveName(0, none, HostSystem::windows), QStringLiteral("System Idle Process"));
    EXPECT_EQ(resolveName(4, none, HostSystem::windows), QStringLiteral("System"));
}

TEST(ResolveName, OnLinuxPidZeroIsAnOwnerThatCannotBeSeen)
{
    // No Linux process has pid 0: the sockets given it have no visible owner,
    // and they are not the sockets of one process.
    const native::ProcessNames names{{0, u"Idle"}, {8, u"sshd"}};
    // Here the listed name Idle must lose, the opposite of the Windows rule for pid 0.
    EXPECT_EQ(resolveName(0, names, HostSystem::linuxOs), QStringLiteral("Владелец неизвестен"));
    EXPECT_EQ(resolveName(0, {}, HostSystem::linuxOs), QStringLiteral("Владелец неизвестен"));
    EXPECT_EQ(resolveName(8, names, HostSystem::linuxOs), QStringLiteral("sshd"));
    EXPECT_EQ(resolveName(12, names, HostSystem::linuxOs), QStringLiteral("Неизвестно (PID 12)"));
}

TEST(ErrorMessage, RecoversTheTextHoweverTheErrorTravelled)
{
    // Wraps the error as a QFuture does with an exception that isn't a QException, so the text has
    // to be dug out of the inner pointer.
    const auto wrapped = [](auto error) {
        return std::make_exception_ptr(QUnhandledException(std::make_exception_ptr(error)));
    };
    EXPECT_EQ(errorMessage(std::make_exception_ptr(ScanError(QStringLiteral("нет библиотеки")))),
              QStringLiteral("нет библиотеки"));
    EXPECT_EQ(errorMessage(wrapped(native::NativeError("функция не найдена"))),
              QStringLiteral("функция не найдена"));
    EXPECT_EQ(errorMessage(std::make_exception_ptr(std::runtime_error("сбой"))),
              QStringLiteral("сбой"));
    // An int carries no text and a null pointer carries no error, so only a message that isn't
    // empty is asked for.
    EXPECT_FALSE(errorMessage(std::make_exception_ptr(42)).isEmpty());
    EXPECT_FALSE(errorMessage(std::exception_ptr()).isEmpty());
}

TEST(PortScanner, ScanRunsOffTheCallingThreadAndHandsBackTheResult)
{
    FixedNative native;
    native.rows = {tcpRow(8080, 55)};
    native.names[55] = u"server";
    Qt::HANDLE workerThread = nullptr;
    NativeReads reads = native.reads();
    reads.readSocketTables = [&, inner = reads.readSocketTables](const native::TableReadOptions& options) {
        // Written on the thread that runs the scan and read by the test after the future has
        // finished, so the two accesses don't overlap.
        workerThread = QThread::currentThreadId();
        return inner(options);
    };
    PortScanner scanner(reads);
    QFuture<ScanResult> future = scanner.scan({});
    ASSERT_TRUE(test::waitFor([&] { return future.isFinished(); }));
    const ScanResult result = future.result();
    ASSERT_EQ(result.entries.size(), 1);
    EXPECT_EQ(result.entries[0]->processName, QStringLiteral("server"));
    EXPECT_NE(workerThread, QThread::currentThreadId());
}

TEST(PortScanner, NativeErrorFailsTheScanWithItsMessage)
{
    FixedNative native;
    NativeReads reads = native.reads();
    // Replaces a read that comes after the tables and names, so the scan fails midway with rows
    // already in hand.
    reads.readServicesByPid = []() -> native::ServicesByPid {
        throw native::NativeError("функция EnumServicesStatusExW не найдена в библиотеке advapi32.dll");
    };
    PortScanner scanner(reads);
    QFuture<ScanResult> future = scanner.scan({});
    ASSERT_TRUE(test::waitFor([&] { return future.isFinished(); }));
    std::exception_ptr error;
    try {
        future.result();
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(errorMessage(error),
              QStringLiteral("функция EnumServicesStatusExW не найдена в библиотеке advapi32.dll"));
    // The read threw a NativeError, yet a caller that catches ScanError must be able to handle it.
    EXPECT_THROW(std::rethrow_exception(error), ScanError);
}

// The counts are asked for only when the scan asks, and reach the entries
// with a rate from the scanner's second scan on.
TEST(PortScanner, TrafficIsAskedOnlyWhenWantedAndRatedAcrossScans)
{
    FixedNative native;
    native::RawSocketRow connection = tcpRow(8080, 55, 5);
    connection.remoteAddress = "127.0.0.1";
    connection.remotePort = 50000;
    // The cookie, ports and owner stay the same in every scan, so the meter can recognise the
    // connection and compare its counts.
    connection.socketCookie = 77;
    connection.traffic = native::TrafficStatus::counted;
    connection.bytesReceived = 1000;
    connection.bytesSent = 10;
    native.rows = {connection, udpRow(53, 55)};
    native.rows[1].traffic = native::TrafficStatus::notApplicable;
    native.names[55] = u"server";
    PortScanner scanner(native.reads());

    // Runs one scan to its end, so that rows can be changed between calls. It uses EXPECT because
    // ASSERT returns without a value, which a lambda that returns a result doesn't allow.
    const auto scanned = [&](bool traffic) {
        QFuture<ScanResult> future = scanner.scan({.traffic = traffic});
        EXPECT_TRUE(test::waitFor([&] { return future.isFinished(); }));
        return future.result();
    };
    const ScanResult quiet = scanned(false);
    const ScanResult first = scanned(true);
    native.rows[0].bytesReceived = 1000 + 4096;
    const ScanResult second = scanned(true);
    EXPECT_EQ(native.trafficAsked, (std::vector<bool>{false, true, true}));

    ASSERT_EQ(first.entries.size(), 2);
    EXPECT_EQ(first.entries[0]->traffic.received, 1000u);
    EXPECT_EQ(first.entries[0]->traffic.sent, 10u);
    EXPECT_EQ(first.entries[1]->traffic.known, TrafficKnown::notApplicable);
    ASSERT_TRUE(second.entries[0]->traffic.rate);
    // The time between the scans is real and varies, so only the sign of the rate is checked. The
    // total is exact: 1000 + 4096 = 5096.
    EXPECT_GT(*second.entries[0]->traffic.rate, 0.0);
    EXPECT_EQ(second.entries[0]->traffic.received, 5096u);
    (void)quiet;
}
