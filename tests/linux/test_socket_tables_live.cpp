// SPDX-License-Identifier: MIT
// The real Linux tables on this machine, with sockets this test opens itself
// on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "native/linux/iphlpapi.h"
#include "native/linux/proc_net.h"
#include "native/linux/sock_diag.h"
#include "native/linux/socket_owners.h"
#include "native/socket_tables_layout.h"
#include "native/win32_ports.h"
#include "loopback_sockets.h"
#include "spare_descriptors.h"

using namespace tavrel::native;
using tavrel::test::localPort;
using tavrel::test::loopbackAddress;
using tavrel::test::Socket;

namespace {

Socket bound(int family, int type)
{
    Socket s(::socket(family, type | SOCK_CLOEXEC, 0));
    const auto address = loopbackAddress(family);
    if (s.fd() < 0 || ::bind(s.fd(), address.get(), address.length) != 0)
        ADD_FAILURE() << "bind failed: " << std::strerror(errno);
    return s;
}

Socket listener(int family)
{
    Socket s = bound(family, SOCK_STREAM);
    EXPECT_EQ(::listen(s.fd(), 8), 0);
    return s;
}

struct Pair {
    Socket client;
    Socket server;
};

Pair connectTo(int family, const Socket& listening)
{
    Socket client(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = loopbackAddress(family, localPort(listening.fd()));
    EXPECT_EQ(::connect(client.fd(), address.get(), address.length), 0);
    Socket server(::accept4(listening.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_GE(server.fd(), 0);
    return {std::move(client), std::move(server)};
}

// A row of any of the four tables, read back by the MIB layouts.
struct Row {
    std::string local;
    std::uint16_t localPort = 0;
    std::string remote;
    std::uint16_t remotePort = 0;
    std::uint32_t state = 0;
    std::uint32_t pid = 0;
};

std::uint32_t u32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t port(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::string text(int family, const std::uint8_t* p)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    inet_ntop(family, p, buffer, sizeof(buffer));
    return buffer;
}

std::vector<Row> decode(bool tcp, std::uint32_t family, const std::vector<std::uint8_t>& table)
{
    const bool v6 = family == AfInet6;
    const int af = v6 ? AF_INET6 : AF_INET;
    const mib::RowLayout& l =
        tcp ? (v6 ? mib::TcpV6Row : mib::TcpV4Row) : (v6 ? mib::UdpV6Row : mib::UdpV4Row);
    std::vector<Row> rows;
    const std::uint32_t count = u32(table.data() + mib::CountOffset);
    EXPECT_EQ(table.size(), mib::HeaderSize + count * l.stride);
    for (std::uint32_t i = 0; i < count && mib::HeaderSize + (i + 1) * l.stride <= table.size();
         ++i) {
        const std::uint8_t* r = table.data() + mib::HeaderSize + i * l.stride;
        Row row{text(af, r + l.localAddress), port(r + l.localPort), "", 0, 0,
                u32(r + l.owningPid)};
        if (tcp) {
            row.remote = text(af, r + l.remoteAddress);
            row.remotePort = port(r + l.remotePort);
            row.state = u32(r + l.state);
        }
        rows.push_back(row);
    }
    return rows;
}

// The two-call protocol, as a caller on Windows would use it.
std::vector<std::uint8_t> fetch(bool tcp, std::uint32_t family)
{
    const auto function = tcp ? linuxapi::GetExtendedTcpTable : linuxapi::GetExtendedUdpTable;
    const std::int32_t tableClass = tcp ? TcpTableOwnerPidAll : UdpTableOwnerPid;
    std::uint32_t size = 0;
    EXPECT_EQ(function(nullptr, &size, 0, family, tableClass, 0), ErrorInsufficientBuffer);
    EXPECT_GE(size, 4u);
    std::vector<std::uint8_t> table(size);
    EXPECT_EQ(function(table.data(), &size, 0, family, tableClass, 0), NoError);
    table.resize(size);
    return table;
}

std::optional<Row> find(const std::vector<Row>& rows, const std::string& local,
                        std::uint16_t localPort, std::uint16_t remotePort = 0)
{
    const auto it = std::ranges::find_if(rows, [&](const Row& r) {
        return r.local == local && r.localPort == localPort && r.remotePort == remotePort;
    });
    return it == rows.end() ? std::nullopt : std::optional(*it);
}

constexpr std::uint32_t Listen = 2;
constexpr std::uint32_t Established = 5;

class LiveTables : public testing::TestWithParam<std::uint32_t> {
protected:
    std::uint32_t family() const { return GetParam(); }
    int af() const { return family() == AfInet6 ? AF_INET6 : AF_INET; }
    std::string loopbackText() const { return family() == AfInet6 ? "::1" : "127.0.0.1"; }
};

TEST_P(LiveTables, FindsOwnTcpListenerAndConnectedPair)
{
    const Socket listening = listener(af());
    const Pair pair = connectTo(af(), listening);
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
    const auto rows = decode(true, family(), fetch(true, family()));

    const auto l = find(rows, loopbackText(), localPort(listening.fd()));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->state, Listen);
    EXPECT_EQ(l->pid, self);

    const auto client =
        find(rows, loopbackText(), localPort(pair.client.fd()), localPort(listening.fd()));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->remote, loopbackText());
    EXPECT_EQ(client->state, Established);
    EXPECT_EQ(client->pid, self);

    const auto server =
        find(rows, loopbackText(), localPort(listening.fd()), localPort(pair.client.fd()));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->state, Established);
    EXPECT_EQ(server->pid, self);
}

TEST_P(LiveTables, FindsOwnUdpSocket)
{
    const Socket udp = bound(af(), SOCK_DGRAM);
    const auto rows = decode(false, family(), fetch(false, family()));
    const auto row = find(rows, loopbackText(), localPort(udp.fd()));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->pid, static_cast<std::uint32_t>(::getpid()));
}

TEST_P(LiveTables, SocketsOpenedBetweenSizeAndFillDoNotBreakThePair)
{
    std::uint32_t size = 0;
    ASSERT_EQ(linuxapi::GetExtendedTcpTable(nullptr, &size, 0, family(), TcpTableOwnerPidAll, 0),
              ErrorInsufficientBuffer);
    std::vector<Socket> more;
    for (int i = 0; i < 4; ++i)
        more.push_back(listener(af()));
    std::vector<std::uint8_t> table(size);
    EXPECT_EQ(linuxapi::GetExtendedTcpTable(table.data(), &size, 0, family(), TcpTableOwnerPidAll, 0),
              NoError);
    EXPECT_EQ(size, table.size());
}

TEST_P(LiveTables, TooSmallBufferReportsTheNeededSize)
{
    const Socket listening = listener(af());
    std::uint32_t size = 4;  // room for the count, none for our row
    std::vector<std::uint8_t> table(size);
    ASSERT_EQ(linuxapi::GetExtendedTcpTable(table.data(), &size, 0, family(), TcpTableOwnerPidAll, 0),
              ErrorInsufficientBuffer);
    ASSERT_GT(size, 4u);
    table.resize(size);
    ASSERT_EQ(linuxapi::GetExtendedTcpTable(table.data(), &size, 0, family(), TcpTableOwnerPidAll, 0),
              NoError);
    table.resize(size);
    EXPECT_TRUE(find(decode(true, family(), table), loopbackText(), localPort(listening.fd())));
}

// Both sources name our own socket by its inode, and the owner walk maps that
// inode to us; the text tables are the fallback, so they are checked here too.
TEST(LiveSources, BothSourcesGiveTheInodeTheOwnerWalkFinds)
{
    for (const int af : {AF_INET, AF_INET6}) {
        const Socket listening = listener(af);
        struct stat st {};
        ASSERT_EQ(::fstat(listening.fd(), &st), 0);

        linuxapi::FamilyRecords dumped;
        ASSERT_EQ(linuxapi::dumpSockets(IPPROTO_TCP, linuxapi::Families::both, dumped),
                  linuxapi::DumpResult::Complete);
        const linuxapi::SocketRecords& fromNetlink = af == AF_INET ? dumped.v4 : dumped.v6;
        linuxapi::SocketRecords fromText;
        ASSERT_EQ(linuxapi::readProcNet(af == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6",
                                        af == AF_INET6, fromText),
                  linuxapi::ProcNetRead::Ok);
        const auto owners = linuxapi::SocketOwners::scan();

        for (const linuxapi::SocketRecords* records :
             std::array<const linuxapi::SocketRecords*, 2>{&fromNetlink, &fromText}) {
            const auto it = std::ranges::find_if(*records, [&](const linuxapi::SocketRecord& r) {
                return r.localPort == localPort(listening.fd());
            });
            ASSERT_NE(it, records->end()) << af;
            EXPECT_EQ(it->inode, st.st_ino);
            EXPECT_EQ(it->state, 10);  // the kernel's TCP_LISTEN
            EXPECT_EQ(owners.ownerOf(it->inode), static_cast<std::uint32_t>(::getpid()));
        }
    }
}

// Descriptors are read by number below the count of open ones and listed
// above it: a socket held only on a number far above that count (past a gap)
// is found all the same.
TEST(LiveSources, TheOwnerWalkFindsASocketPastAGapInTheDescriptorNumbers)
{
    const int low = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(low, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(low, &st), 0);
    const Socket far(::fcntl(low, F_DUPFD_CLOEXEC, 1000));
    ::close(low);
    ASSERT_GE(far.fd(), 1000);
    EXPECT_EQ(linuxapi::SocketOwners::scan().ownerOf(st.st_ino),
              static_cast<std::uint32_t>(::getpid()));
}

// One walk of the owners serves the tables of a scan; a socket born after that
// walk must still be placed, not reported ownerless.
TEST(LiveOwners, ASocketOpenedAfterTheFirstTableStillGetsItsOwner)
{
    const Socket first = listener(AF_INET);
    ASSERT_TRUE(
        find(decode(true, AfInet, fetch(true, AfInet)), "127.0.0.1", localPort(first.fd())));

    const Socket later = bound(AF_INET6, SOCK_DGRAM);
    const auto row =
        find(decode(false, AfInet6, fetch(false, AfInet6)), "::1", localPort(later.fd()));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->pid, static_cast<std::uint32_t>(::getpid()));
}

// A scan's later tables may come from the look its first table took. A
// socket opened between two tables of a scan is listed with its owner in that
// scan (as it is whenever no other socket closed meanwhile) or else in the
// next: never without its owner, never left out for longer.
TEST(LiveOwners, ASocketOpenedBetweenTablesOfAScanIsListedWithItsOwner)
{
    const auto self = static_cast<std::uint32_t>(::getpid());
    struct Case {
        bool tcp;
        std::uint32_t family;
        const char* loopback;
    };
    for (const Case& c : {Case{true, AfInet6, "::1"}, Case{false, AfInet, "127.0.0.1"}}) {
        // The tables before this one, in scan order.
        fetch(true, AfInet);
        if (!c.tcp)
            fetch(true, AfInet6);
        const Socket opened = c.tcp ? listener(AF_INET6) : bound(AF_INET, SOCK_DGRAM);
        auto row = find(decode(c.tcp, c.family, fetch(c.tcp, c.family)), c.loopback,
                        localPort(opened.fd()));
        if (!row) {
            // A new scan: its first table takes a new look.
            fetch(true, AfInet);
            row = find(decode(c.tcp, c.family, fetch(c.tcp, c.family)), c.loopback,
                       localPort(opened.fd()));
        }
        ASSERT_TRUE(row) << c.loopback;
        EXPECT_EQ(row->pid, self) << c.loopback;
    }
}

// Sockets born while scans run, and kept open: whatever a scan lists of them
// carries their owner, never "no owner".
TEST(LiveOwners, SocketsBornDuringScansAreListedWithTheirOwner)
{
    const auto self = static_cast<std::uint32_t>(::getpid());
    std::mutex mutex;
    std::set<std::uint16_t> ports;
    std::vector<Socket> sockets;
    std::atomic<bool> done{false};
    std::thread births([&] {
        for (int i = 0; i < 300; ++i) {
            Socket socket = bound(AF_INET, SOCK_DGRAM);
            const std::lock_guard lock(mutex);
            ports.insert(localPort(socket.fd()));
            sockets.push_back(std::move(socket));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        done = true;
    });
    int listed = 0;
    // Scans while sockets are born, and one after the last.
    for (int scan = 0;; ++scan) {
        const bool last = done;
        const SocketTables tables = readSocketTables();
        const std::lock_guard lock(mutex);
        for (const RawSocketRow& row : tables.rows) {
            if (row.isTcp || row.isIpV6 || row.localAddress != "127.0.0.1"
                || !ports.contains(row.localPort))
                continue;
            ++listed;
            EXPECT_EQ(row.pid, self) << "port " << row.localPort << " in scan " << scan;
        }
        if (last)
            break;
    }
    births.join();
    EXPECT_GT(listed, 0);
}

// Out of descriptors for the owner walk, the table fails with the Windows code
// for it instead of listing every socket without its owner; a scan then reads
// no table at all.
TEST(LiveOwners, AWalkShortOfDescriptorsFailsTheTable)
{
    // A socket of ours in every table, so that none can do without owners.
    const Socket tcp4 = listener(AF_INET);
    const Socket tcp6 = listener(AF_INET6);
    const Socket udp4 = bound(AF_INET, SOCK_DGRAM);
    const Socket udp6 = bound(AF_INET6, SOCK_DGRAM);
    // With descriptors to spare, every table is read. Made here first also for
    // UndefinedBehaviorSanitizer: it checks a dynamic type once and caches it,
    // and the check needs a pipe, which the children below could not open.
    ASSERT_TRUE(readSocketTables().unreadTables.empty());
    // One descriptor: enough for a dump, too few for the walk (/proc and a
    // process's fd folder below it).
    EXPECT_EQ(tavrel::test::withSpareDescriptors(1, [] {
                  std::uint32_t size = 0;
                  return static_cast<int>(linuxapi::GetExtendedTcpTable(
                      nullptr, &size, 0, AfInet, TcpTableOwnerPidAll, 0));
              }),
              4);  // ERROR_TOO_MANY_OPEN_FILES
    EXPECT_EQ(tavrel::test::withSpareDescriptors(1, [] {
                  return static_cast<int>(readSocketTables().unreadTables.size());
              }),
              4);
}

INSTANTIATE_TEST_SUITE_P(Families, LiveTables, testing::Values(AfInet, AfInet6),
                         [](const auto& info) { return info.param == AfInet ? "Ipv4" : "Ipv6"; });

// An IPv6 socket talking IPv4 through a mapped address stays an IPv6 row.
TEST(LiveMapped, Ipv4MappedSocketsAreIpv6Rows)
{
    Socket listening(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = tavrel::test::socketAddress(AF_INET6, "::ffff:127.0.0.1", 0);
    ASSERT_EQ(::bind(listening.fd(), address.get(), address.length), 0);
    ASSERT_EQ(::listen(listening.fd(), 1), 0);

    const auto v6 = decode(true, AfInet6, fetch(true, AfInet6));
    const auto row = find(v6, "::ffff:127.0.0.1", localPort(listening.fd()));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->state, Listen);
    EXPECT_FALSE(
        find(decode(true, AfInet, fetch(true, AfInet)), "127.0.0.1", localPort(listening.fd())));
}

TEST(TableContract, RefusesUnknownClassesFamiliesAndNullSize)
{
    struct Case {
        bool tcp;
        std::uint32_t family;
        std::int32_t tableClass;
        bool nullSize;
    };
    const Case cases[] = {
        {true, AfInet, 0, false},   {true, AfInet, 1, false},   {true, AfInet, 4, false},
        {true, AfInet, 8, false},   {true, AfInet, -1, false},  {false, AfInet, 0, false},
        {false, AfInet, 2, false},  {false, AfInet6, 5, false}, {true, 0, 5, false},
        {true, 10, 5, false},  // Linux's own AF_INET6 number is not the table's
        {false, 17, 1, false},      {true, AfInet, 5, true},    {false, AfInet6, 1, true},
    };
    for (const Case& c : cases) {
        std::uint32_t size = 0;
        const auto function = c.tcp ? linuxapi::GetExtendedTcpTable : linuxapi::GetExtendedUdpTable;
        EXPECT_EQ(function(nullptr, c.nullSize ? nullptr : &size, 0, c.family, c.tableClass, 0),
                  ErrorInvalidParameter)
            << c.tcp << " " << c.family << " " << c.tableClass;
    }
}

TEST(ReadSocketTables, FindsOwnSocketsThroughTheWindowsSideLogic)
{
    const Socket tcp4 = listener(AF_INET);
    const Socket tcp6 = listener(AF_INET6);
    const Pair pair = connectTo(AF_INET, tcp4);
    const Socket udp4 = bound(AF_INET, SOCK_DGRAM);
    const Socket udp6 = bound(AF_INET6, SOCK_DGRAM);
    const auto self = static_cast<std::uint32_t>(::getpid());

    const SocketTables tables = readSocketTables();
    EXPECT_TRUE(tables.unreadTables.empty());
    const std::vector<RawSocketRow>& rows = tables.rows;
    // Each TCP row carries its socket's cookie, which no test can know
    // beforehand: it is compared for being there, not for its value.
    auto has = [&](RawSocketRow expected) {
        expected.pid = self;
        return std::ranges::any_of(rows, [&](RawSocketRow row) {
            if (row.isTcp != (row.socketCookie != 0))
                return false;
            row.socketCookie = 0;
            return row == expected;
        });
    };
    EXPECT_TRUE(has({true, false, "127.0.0.1", localPort(tcp4.fd()), "0.0.0.0", 0, Listen, 0}));
    EXPECT_TRUE(has({true, true, "::1", localPort(tcp6.fd()), "::", 0, Listen, 0}));
    const std::uint16_t listenerPort = localPort(tcp4.fd());
    const std::uint16_t clientPort = localPort(pair.client.fd());
    EXPECT_TRUE(
        has({true, false, "127.0.0.1", clientPort, "127.0.0.1", listenerPort, Established, 0}));
    EXPECT_TRUE(
        has({true, false, "127.0.0.1", listenerPort, "127.0.0.1", clientPort, Established, 0}));
    EXPECT_TRUE(has({false, false, "127.0.0.1", localPort(udp4.fd()), "", 0, 0, 0}));
    EXPECT_TRUE(has({false, true, "::1", localPort(udp6.fd()), "", 0, 0, 0}));
}

}  // namespace
