// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <vector>

#include "native/linux/mib_tables.h"

using namespace tavrel::native::linuxapi;

namespace {

// Compares the bytes encodeTable produces with rows written out by hand, and checks the row widths
// and the translation of TCP states. Tests describe sockets through record(), which parses address
// text into network-order bytes and leaves ports in host order for the encoder to swap. Process
// ids travel in a separate array matched to the records by position. A table is a four-byte count
// followed by fixed-width rows.
SocketRecord record(int family, const char* local, std::uint16_t localPort, const char* remote,
                    std::uint16_t remotePort, std::uint8_t state, std::uint32_t ifindex = 0)
{
    SocketRecord r;
    inet_pton(family, local, r.localAddress.data());
    inet_pton(family, remote, r.remoteAddress.data());
    r.localPort = localPort;
    r.remotePort = remotePort;
    r.state = state;
    r.interfaceIndex = ifindex;
    return r;
}

using Bytes = std::vector<std::uint8_t>;

TEST(MibTables, TcpV4RowLayout)
{
    // Four different bytes make the byte order of the pid visible in the row.
    const std::uint32_t pids[] = {0x01020304};
    const Bytes bytes = encodeTable(
        TableKind::TcpV4, {record(AF_INET, "127.0.0.1", 8080, "10.1.2.3", 443, 1)}, pids);
    const Bytes expected = {
        1, 0, 0, 0,              // dwNumEntries
        5, 0, 0, 0,              // ESTABLISHED
        127, 0, 0, 1,            // local address, network order
        0x1f, 0x90, 0, 0,        // 8080 in the first two bytes
        10, 1, 2, 3,             // remote address
        0x01, 0xbb, 0, 0,        // 443
        4, 3, 2, 1,              // pid, little-endian
    };
    EXPECT_EQ(bytes, expected);
}

// Unlike the IPv4 row, which opens with the state, this one puts state and pid last. After the
// count come the local address at 4, its scope at 20 and port at 24, then the remote address at
// 28, scope at 44 and port at 48, the state at 52 and the pid at 56.
TEST(MibTables, TcpV6RowLayoutWithLinkLocalScope)
{
    const std::uint32_t pids[] = {77};
    const Bytes bytes = encodeTable(
        TableKind::TcpV6, {record(AF_INET6, "fe80::1", 22, "2001:db8::2", 50000, 10, 3)}, pids);
    ASSERT_EQ(bytes.size(), 4u + 56u);
    // Starting from zeros also checks each byte not set below, such as the port padding and the
    // remote scope.
    Bytes expected(60, 0);
    expected[0] = 1;
    expected[4] = 0xfe, expected[5] = 0x80, expected[19] = 1;  // fe80::1
    expected[20] = 3;                                          // local scope: the interface
    expected[24] = 0, expected[25] = 22;                       // port 22
    expected[28] = 0x20, expected[29] = 0x01, expected[30] = 0x0d, expected[31] = 0xb8;
    expected[43] = 2;                                          // 2001:db8::2
    // remote scope stays 0: a global address needs none
    expected[48] = 0xc3, expected[49] = 0x50;                  // 50000
    expected[52] = 2;                                          // LISTEN
    expected[56] = 77;                                         // pid
    EXPECT_EQ(bytes, expected);
}

// UDP rows hold only the local end and the pid; the remote address and state of the record are
// left out. Two records show that the first takes pid 9 and the second pid 10.
TEST(MibTables, UdpRowLayouts)
{
    const std::uint32_t pids[] = {9, 10};
    const Bytes v4 = encodeTable(TableKind::UdpV4,
                                 {record(AF_INET, "127.0.0.53", 53, "0.0.0.0", 0, 7),
                                  record(AF_INET, "0.0.0.0", 68, "0.0.0.0", 0, 7)},
                                 pids);
    const Bytes expectedV4 = {2, 0, 0, 0,
                              127, 0, 0, 53, 0, 53, 0, 0, 9, 0, 0, 0,
                              0, 0, 0, 0, 0, 68, 0, 0, 10, 0, 0, 0};
    EXPECT_EQ(v4, expectedV4);

    // The braces pass only the first pid, to match the single record. Port 546 is 0x0222, hence
    // the two equal-looking bytes at 24 and 25.
    const Bytes v6 = encodeTable(
        TableKind::UdpV6, {record(AF_INET6, "fe80::2", 546, "::", 0, 7, 4)}, {pids, 1});
    Bytes expectedV6(32, 0);
    expectedV6[0] = 1;
    expectedV6[4] = 0xfe, expectedV6[5] = 0x80, expectedV6[19] = 2;
    expectedV6[20] = 4;
    expectedV6[24] = 0x02, expectedV6[25] = 0x22;
    expectedV6[28] = 9;
    EXPECT_EQ(v6, expectedV6);
}

// Every record has interface 5, so a zero means the encoder left it out because of the address.
// Link-local unicast is fe80::/10, which runs up to febf, so febf::1 is the last prefix inside and
// fec0::1 the first outside. The link-local multicast address ff02::1 gets no scope either.
TEST(MibTables, ScopeOnlyForLinkLocalAddresses)
{
    const std::uint32_t pids[] = {1};
    struct Case {
        const char* address;
        std::uint8_t scope;
    };
    for (const Case& c : {Case{"fe80::1", 5}, Case{"febf::1", 5}, Case{"fec0::1", 0},
                          Case{"::1", 0}, Case{"::ffff:127.0.0.1", 0}, Case{"ff02::1", 0}}) {
        const Bytes bytes =
            encodeTable(TableKind::UdpV6, {record(AF_INET6, c.address, 1, "::", 0, 7, 5)}, pids);
        // Skips the count and the 16-byte address to reach the low byte of the scope.
        EXPECT_EQ(bytes[4 + 16], c.scope) << c.address;
    }
}

TEST(MibTables, EmptyTableIsJustTheCount)
{
    for (TableKind kind : {TableKind::TcpV4, TableKind::TcpV6, TableKind::UdpV4, TableKind::UdpV6})
        EXPECT_EQ(encodeTable(kind, {}, {}), Bytes(4, 0));
}

// Widths are sums of four-byte fields and addresses: UDP over IPv6 is 16 + 4 + 4 + 4 = 28, and TCP
// over IPv6 is two ends of 24 plus state and pid, 56.
TEST(MibTables, StridesMatchTheRowStructures)
{
    EXPECT_EQ(rowStride(TableKind::TcpV4), 24u);
    EXPECT_EQ(rowStride(TableKind::TcpV6), 56u);
    EXPECT_EQ(rowStride(TableKind::UdpV4), 12u);
    EXPECT_EQ(rowStride(TableKind::UdpV6), 28u);
}

// The two numberings share no simple offset, so each state is listed. States 3 and 12 both give 4,
// and values outside 1 to 12 give 0.
TEST(MibTables, LinuxStatesMapToMibNumbers)
{
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {
        {1, 5},   // ESTABLISHED
        {2, 3},   // SYN_SENT
        {3, 4},   // SYN_RECV
        {4, 6},   // FIN_WAIT1
        {5, 7},   // FIN_WAIT2
        {6, 11},  // TIME_WAIT
        {7, 1},   // CLOSE
        {8, 8},   // CLOSE_WAIT
        {9, 10},  // LAST_ACK
        {10, 2},  // LISTEN
        {11, 9},  // CLOSING
        {12, 4},  // NEW_SYN_RECV
        {0, 0},   // not a state
        {13, 0},  // unknown to us
        {255, 0},
    };
    for (const auto& [linuxState, mib] : cases)
        EXPECT_EQ(mibTcpState(linuxState), mib) << int(linuxState);
}

}  // namespace
