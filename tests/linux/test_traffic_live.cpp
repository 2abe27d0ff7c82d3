// SPDX-License-Identifier: MIT
// The byte counts of real loopback connections, in a network namespace of
// this test's own: a pair that carried a known number of bytes each way is
// counted exactly, its listener is not a connection, and a scan that does not
// ask for counts neither gets nor asks for them.
#include <gtest/gtest.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "native/linux/iphlpapi.h"
#include "native/win32_ports.h"
#include "loopback_sockets.h"
#include "private_network.h"

using namespace tavrel::native;
using tavrel::test::localPort;
using tavrel::test::loopbackAddress;
using tavrel::test::receiveAll;
using tavrel::test::sendAll;
using tavrel::test::Socket;

namespace {

constexpr std::size_t OneWay = 1'000'000;
constexpr std::size_t Back = 12'345;
constexpr std::uint32_t MibTcpStateListen = 2;

// A listener on loopback and one connection to it that carried OneWay bytes
// from the connecting end and Back bytes the other way, both read in full.
class CountedPair : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const int family = GetParam();
        m_listener = Socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = loopbackAddress(family);
        ASSERT_EQ(::bind(m_listener.fd(), address.get(), address.length), 0)
            << std::strerror(errno);
        ASSERT_EQ(::listen(m_listener.fd(), 4), 0);
        m_serverPort = localPort(m_listener.fd());

        m_connecting = Socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto serverAddress = loopbackAddress(family, m_serverPort);
        ASSERT_EQ(::connect(m_connecting.fd(), serverAddress.get(), serverAddress.length), 0)
            << std::strerror(errno);
        m_accepting = Socket(::accept4(m_listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_GE(m_accepting.fd(), 0);
        m_clientPort = localPort(m_connecting.fd());

        // The megabyte does not fit the socket buffers: it is sent while the
        // other end reads.
        ASSERT_TRUE(tavrel::test::transfer(m_connecting.fd(), m_accepting.fd(), OneWay));
        ASSERT_TRUE(sendAll(m_accepting.fd(), Back));
        ASSERT_TRUE(receiveAll(m_connecting.fd(), Back));
    }

    std::optional<RawSocketRow> row(const SocketTables& tables, std::uint16_t local,
                                    std::uint16_t remote) const
    {
        for (const RawSocketRow& r : tables.rows) {
            if (r.isTcp && r.isIpV6 == (GetParam() == AF_INET6) && r.localPort == local
                && r.remotePort == remote && r.pid == std::uint32_t(::getpid()))
                return r;
        }
        return std::nullopt;
    }

    std::optional<RawSocketRow> acceptingRow(const SocketTables& t) const
    {
        return row(t, m_serverPort, m_clientPort);
    }
    std::optional<RawSocketRow> connectingRow(const SocketTables& t) const
    {
        return row(t, m_clientPort, m_serverPort);
    }
    std::optional<RawSocketRow> listenerRow(const SocketTables& t) const
    {
        for (const RawSocketRow& r : t.rows) {
            if (r.isTcp && r.localPort == m_serverPort && r.stateCode == MibTcpStateListen)
                return r;
        }
        return std::nullopt;
    }

    Socket m_listener, m_connecting, m_accepting;
    std::uint16_t m_serverPort = 0, m_clientPort = 0;
};

// The bytes this end sent again, as the kernel counts them: its bytes sent
// count retransmissions too, which a loaded machine makes even on loopback.
std::uint64_t retransmitted(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    return info.tcpi_bytes_retrans;
}

std::uint32_t familyOf(int family) { return family == AF_INET6 ? AfInet6 : AfInet; }

}  // namespace

// The bytes received are those that arrived in order, each once. The bytes
// sent are each byte sent once plus what was sent again: read before and after
// the scan, for a retransmission the scan may fall on either side of.
TEST_P(CountedPair, EachEndCountsWhatItReceivedAndSent)
{
    const std::uint64_t acceptingAgainBefore = retransmitted(m_accepting.fd());
    const std::uint64_t connectingAgainBefore = retransmitted(m_connecting.fd());
    const SocketTables tables = readSocketTables({.traffic = true});
    const std::uint64_t acceptingAgainAfter = retransmitted(m_accepting.fd());
    const std::uint64_t connectingAgainAfter = retransmitted(m_connecting.fd());
    const auto accepting = acceptingRow(tables);
    const auto connecting = connectingRow(tables);
    ASSERT_TRUE(accepting && connecting);

    EXPECT_EQ(accepting->traffic, TrafficStatus::counted);
    EXPECT_EQ(accepting->bytesReceived, OneWay);
    EXPECT_GE(accepting->bytesSent, Back + acceptingAgainBefore);
    EXPECT_LE(accepting->bytesSent, Back + acceptingAgainAfter);
    EXPECT_EQ(connecting->traffic, TrafficStatus::counted);
    EXPECT_EQ(connecting->bytesReceived, Back);
    EXPECT_GE(connecting->bytesSent, OneWay + connectingAgainBefore);
    EXPECT_LE(connecting->bytesSent, OneWay + connectingAgainAfter);
}

TEST_P(CountedPair, TheListenerAndUdpSocketsAreNotConnections)
{
    const Socket udp(::socket(GetParam(), SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const auto address = loopbackAddress(GetParam());
    ASSERT_EQ(::bind(udp.fd(), address.get(), address.length), 0);
    const std::uint16_t udpPort = localPort(udp.fd());

    const SocketTables tables = readSocketTables({.traffic = true});
    const auto listener = listenerRow(tables);
    ASSERT_TRUE(listener);
    EXPECT_EQ(listener->traffic, TrafficStatus::notApplicable);
    EXPECT_EQ(listener->bytesReceived, 0u);
    EXPECT_EQ(listener->bytesSent, 0u);
    bool udpSeen = false;
    for (const RawSocketRow& r : tables.rows) {
        if (!r.isTcp && r.localPort == udpPort) {
            udpSeen = true;
            EXPECT_EQ(r.traffic, TrafficStatus::notApplicable);
        }
    }
    EXPECT_TRUE(udpSeen);
}

// The dump decodes a record's counts only when its request carried the
// statistics bit, so rows that say notAsked are rows the kernel was not asked
// to fill statistics for.
TEST_P(CountedPair, AScanWithoutCountsNeitherAsksNorSaysAny)
{
    // Counting was on for this thread's previous read; it must not stay on.
    ASSERT_TRUE(acceptingRow(readSocketTables({.traffic = true})));
    const SocketTables tables = readSocketTables({});
    ASSERT_TRUE(acceptingRow(tables) && connectingRow(tables) && listenerRow(tables));
    for (const RawSocketRow& r : tables.rows) {
        EXPECT_EQ(r.traffic, TrafficStatus::notAsked) << r.localPort << " → " << r.remotePort;
        EXPECT_EQ(r.bytesReceived, 0u);
        EXPECT_EQ(r.bytesSent, 0u);
    }
    std::uint32_t count = 1;
    TcpRowTraffic given;
    EXPECT_EQ(linuxapi::GetTcpTableTraffic(familyOf(GetParam()), &given, &count), NoError);
    EXPECT_EQ(count, 0u) << "counts handed for a read that did not ask for them";
}

// The table of a look made without counts is not handed to a caller that asks
// for them, however fresh it is: it is read anew, with them.
TEST_P(CountedPair, ATableLookedAtWithoutCountsIsReadAnewForACallerThatAsks)
{
    std::uint32_t size = 0;
    linuxapi::SetTcpTableTraffic(0);
    // The first table of a scan looks at all four; the IPv6 one is next.
    ASSERT_EQ(linuxapi::GetExtendedTcpTable(nullptr, &size, 0, AfInet, TcpTableOwnerPidAll, 0),
              ErrorInsufficientBuffer);
    std::vector<std::uint8_t> table(size + 1024);
    size = std::uint32_t(table.size());
    ASSERT_EQ(linuxapi::GetExtendedTcpTable(table.data(), &size, 0, AfInet, TcpTableOwnerPidAll, 0),
              NoError);
    linuxapi::SetTcpTableTraffic(1);
    size = std::uint32_t(table.size());
    const std::uint32_t family = familyOf(GetParam());
    std::uint32_t answer =
        linuxapi::GetExtendedTcpTable(table.data(), &size, 0, family, TcpTableOwnerPidAll, 0);
    if (answer == ErrorInsufficientBuffer) {
        table.resize(size);
        answer = linuxapi::GetExtendedTcpTable(table.data(), &size, 0, family, TcpTableOwnerPidAll, 0);
    }
    linuxapi::SetTcpTableTraffic(0);
    ASSERT_EQ(answer, NoError);

    std::vector<TcpRowTraffic> counts(4096);
    auto count = std::uint32_t(counts.size());
    ASSERT_EQ(linuxapi::GetTcpTableTraffic(family, counts.data(), &count), NoError);
    std::uint32_t rows = 0;
    std::memcpy(&rows, table.data(), sizeof rows);
    ASSERT_EQ(count, rows);
    bool anyCounted = false;
    for (std::uint32_t i = 0; i < count; ++i)
        anyCounted = anyCounted || counts[i].status == RowTrafficCounted;
    EXPECT_TRUE(anyCounted) << "the pair's rows were handed without counts";
}

INSTANTIATE_TEST_SUITE_P(Families, CountedPair, testing::Values(AF_INET, AF_INET6),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == AF_INET6 ? "IPv6" : "IPv4";
                         });
