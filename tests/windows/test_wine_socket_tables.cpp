// SPDX-License-Identifier: MIT
// The socket tables through the real iphlpapi.dll: sockets this test opens on
// loopback with Winsock must come back with their addresses, ports and states.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "native/win32_ports.h"

using tavrel::native::RawSocketRow;
using tavrel::native::readSocketTables;

namespace {

// State codes as the Windows TCP table numbers them. Besides checking a row's state, the tests use
// them to tell a listener from an accepted connection when both have the same local port.
constexpr std::uint32_t TcpListen = 2;
constexpr std::uint32_t TcpEstablished = 5;

// Pairs a successful WSAStartup with one WSACleanup. It must outlive every socket a test opens,
// since Winsock calls fail once the last session is cleaned up.
class WinsockSession {
public:
    WinsockSession()
    {
        WSADATA data;
        // WSAStartup returns its error code directly, with 0 for success. The constructor only
        // records the result, so the owner has to ask ok().
        m_ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession()
    {
        if (m_ok)
            WSACleanup();
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// Owns one socket handle and closes it on destruction, so a test that stops at a failed ASSERT
// still releases its ports. Copying is deleted because two owners would close the same handle.
class Socket {
public:
    // A failed call does not throw: it leaves INVALID_SOCKET in the member, which valid() reports
    // and the destructor skips.
    Socket(int family, int type, int protocol) : m_socket(::socket(family, type, protocol)) {}
    // Takes over a handle that already exists, here the result of accept, which also signals
    // failure with INVALID_SOCKET.
    explicit Socket(SOCKET socket) : m_socket(socket) {}
    ~Socket()
    {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    SOCKET get() const { return m_socket; }
    bool valid() const { return m_socket != INVALID_SOCKET; }

    // Binds to the loopback address of the socket's family on a port the
    // system picks, and returns that port (0 on failure).
    std::uint16_t bindLoopback(int family)
    {
        // Zeroing matters: the port stays 0, which asks the system to pick a free one. The storage
        // type is large enough for either family's address.
        sockaddr_storage address{};
        int length = 0;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0)
            return 0;
        // The bind request carried port 0, so the port actually chosen has to be read back from
        // the socket.
        return localPort();
    }

    std::uint16_t localPort() const
    {
        sockaddr_storage address{};
        // Goes in as the room available and comes back as the size of the address written.
        int length = sizeof address;
        if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        // The port is stored in network byte order at a place that depends on the family. Port
        // 8080 (0x1F90) would read as 36895 (0x901F) on a little-endian machine without ntohs.
        return ntohs(address.ss_family == AF_INET
                         ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                         : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }

private:
    SOCKET m_socket;
};

// Filters on protocol and family as well as port, because TCP and UDP number their ports
// separately and one number may be in use in both. The result holds copies in table order, so it
// may outlive the rows passed in.
std::vector<RawSocketRow> rowsMatching(const std::vector<RawSocketRow>& rows, bool tcp, bool ipV6,
                                       std::uint16_t localPort)
{
    std::vector<RawSocketRow> found;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(found), [&](const RawSocketRow& row) {
        return row.isTcp == tcp && row.isIpV6 == ipV6 && row.localPort == localPort;
    });
    return found;
}

// Wine 8 gives loopback IPv6 rows a scope id (4096) where Windows gives 0, and
// the formatter prints whatever scope a row carries; so only the address part
// is compared here.
std::string withoutScope(const std::string& address)
{
    return address.substr(0, address.find('%'));
}

// Wine 8 leaves the owner of a socket at 0 (it cannot map the host's socket
// inodes to its own processes); Windows names this process.
void expectOwnedByUs(const RawSocketRow& row)
{
    EXPECT_TRUE(row.pid == 0 || row.pid == GetCurrentProcessId()) << "pid " << row.pid;
}

class WineSocketTables : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test opens sockets without
    // Winsock.
    void SetUp() override { ASSERT_TRUE(m_winsock.ok()); }

private:
    // Destroyed with the fixture, after the test body has returned and its local sockets are
    // closed.
    WinsockSession m_winsock;
};

}  // namespace

TEST_F(WineSocketTables, ListenersOnBothLoopbacks)
{
    struct Case {
        int family;
        bool ipV6;
        const char* local;
        const char* remote;
    };
    // A listener has no peer, so its remote end is expected as the wildcard address of its family,
    // with port 0.
    for (const Case& c : {Case{AF_INET, false, "127.0.0.1", "0.0.0.0"},
                          Case{AF_INET6, true, "::1", "::"}}) {
        SCOPED_TRACE(c.local);
        Socket listener(c.family, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_TRUE(listener.valid());
        const std::uint16_t port = listener.bindLoopback(c.family);
        ASSERT_NE(port, 0);
        // Binding alone does not put a TCP socket in the listening state, so this must come before
        // the tables are read.
        ASSERT_EQ(listen(listener.get(), 4), 0);

        const auto rows = rowsMatching(readSocketTables().rows, true, c.ipV6, port);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(withoutScope(rows[0].localAddress), c.local);
        EXPECT_EQ(withoutScope(rows[0].remoteAddress), c.remote);
        EXPECT_EQ(rows[0].remotePort, 0);
        EXPECT_EQ(rows[0].stateCode, TcpListen);
        expectOwnedByUs(rows[0]);
    }
}

TEST_F(WineSocketTables, ConnectedPairShowsBothEnds)
{
    Socket listener(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const std::uint16_t serverPort = listener.bindLoopback(AF_INET);
    ASSERT_NE(serverPort, 0);
    ASSERT_EQ(listen(listener.get(), 4), 0);

    Socket client(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(serverPort);
    // Completes before accept is called, because the system queues the connection in the
    // listener's backlog. That lets one thread play both ends.
    ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
    Socket accepted(accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(accepted.valid());
    // The client was never bound, so it has a port to look up only after connect.
    const std::uint16_t clientPort = client.localPort();
    ASSERT_NE(clientPort, 0);

    // One snapshot serves both ends, so the two sets of checks describe the same moment.
    const auto rows = readSocketTables().rows;
    const auto clientRows = rowsMatching(rows, true, false, clientPort);
    ASSERT_EQ(clientRows.size(), 1u);
    EXPECT_EQ(clientRows[0].localAddress, "127.0.0.1");
    EXPECT_EQ(clientRows[0].remoteAddress, "127.0.0.1");
    EXPECT_EQ(clientRows[0].remotePort, serverPort);
    EXPECT_EQ(clientRows[0].stateCode, TcpEstablished);
    expectOwnedByUs(clientRows[0]);

    // The server port has the listener and the accepted end of the connection.
    const auto serverRows = rowsMatching(rows, true, false, serverPort);
    // With server port 50000 and client port 50001, the rows are 50000 listening with remote port
    // 0, and 50000 established with remote port 50001. The client's own row has 50000 as its
    // remote port and is not matched.
    ASSERT_EQ(serverRows.size(), 2u);
    const auto acceptedRow =
        std::find_if(serverRows.begin(), serverRows.end(),
                     [](const RawSocketRow& row) { return row.stateCode == TcpEstablished; });
    // Stops the test before the iterator is dereferenced below.
    ASSERT_NE(acceptedRow, serverRows.end());
    EXPECT_EQ(acceptedRow->remoteAddress, "127.0.0.1");
    EXPECT_EQ(acceptedRow->remotePort, clientPort);
    EXPECT_EQ(std::count_if(serverRows.begin(), serverRows.end(),
                            [](const RawSocketRow& row) { return row.stateCode == TcpListen; }),
              1);
}

TEST_F(WineSocketTables, UdpSocketsOnBothLoopbacks)
{
    Socket v4(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    Socket v6(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    // Binding is enough for a UDP socket to be listed; there is no listen step.
    const std::uint16_t portV4 = v4.bindLoopback(AF_INET);
    const std::uint16_t portV6 = v6.bindLoopback(AF_INET6);
    ASSERT_NE(portV4, 0);
    ASSERT_NE(portV6, 0);

    const auto rows = readSocketTables().rows;
    struct Case {
        std::uint16_t port;
        bool ipV6;
        const char* local;
    };
    for (const Case& c : {Case{portV4, false, "127.0.0.1"}, Case{portV6, true, "::1"}}) {
        SCOPED_TRACE(c.local);
        const auto found = rowsMatching(rows, false, c.ipV6, c.port);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(withoutScope(found[0].localAddress), c.local);
        // A UDP row has no remote end at all: its address is empty text, not the wildcard a TCP
        // listener shows.
        EXPECT_EQ(found[0].remoteAddress, "");
        EXPECT_EQ(found[0].remotePort, 0);
        EXPECT_EQ(found[0].stateCode, 0u);
        expectOwnedByUs(found[0]);
    }
}

TEST_F(WineSocketTables, TablesComeInProtocolAndFamilyOrder)
{
    Socket tcp(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(tcp.bindLoopback(AF_INET6), 0);
    ASSERT_EQ(listen(tcp.get(), 1), 0);
    Socket udp(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(udp.bindLoopback(AF_INET), 0);

    // All four tables are read; TCP IPv4, TCP IPv6, UDP IPv4, UDP IPv6: each
    // group never follows a later one.
    const auto rank = [](const RawSocketRow& row) {
        // Gives TCP IPv4 0, TCP IPv6 1, UDP IPv4 2 and UDP IPv6 3. The sockets opened above put
        // ranks 1 and 2 in the list.
        return (row.isTcp ? 0 : 2) + (row.isIpV6 ? 1 : 0);
    };
    const auto tables = readSocketTables();
    EXPECT_TRUE(tables.unreadTables.empty());
    const auto& rows = tables.rows;
    // An empty list counts as sorted, so the order check would prove nothing without this.
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [&](const RawSocketRow& a, const RawSocketRow& b) {
                                   return rank(a) < rank(b);
                               }));
}

// Wine has no per-connection statistics to read: a scan that asks for counts
// still reads every table, and says it has no data for the connections rather
// than failing or making numbers up.
TEST_F(WineSocketTables, CountsAskedOfASystemWithoutStatisticsAreNoData)
{
    using tavrel::native::TrafficStatus;
    Socket listener(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const std::uint16_t serverPort = listener.bindLoopback(AF_INET);
    ASSERT_NE(serverPort, 0);
    ASSERT_EQ(listen(listener.get(), 4), 0);
    Socket client(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(serverPort);
    ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
    Socket accepted(accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(accepted.valid());
    const char bytes[100] = {};
    ASSERT_EQ(send(client.get(), bytes, sizeof bytes, 0), int(sizeof bytes));
    char received[100];
    int got = 0;
    // TCP is a byte stream, so one recv may return only part of the data, say 60 bytes and then
    // 40. A result of 0 (peer closed) or below (error) ends the test instead of looping forever.
    while (got < int(sizeof received)) {
        const int n = recv(accepted.get(), received + got, int(sizeof received) - got, 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    Socket udp(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const std::uint16_t udpPort = udp.bindLoopback(AF_INET);
    ASSERT_NE(udpPort, 0);

    const auto tables = readSocketTables({.traffic = true});
    EXPECT_TRUE(tables.unreadTables.empty());
    const auto clientRows = rowsMatching(tables.rows, true, false, client.localPort());
    const auto serverRows = rowsMatching(tables.rows, true, false, serverPort);
    const auto udpRows = rowsMatching(tables.rows, false, false, udpPort);
    ASSERT_EQ(clientRows.size(), 1u);
    ASSERT_EQ(serverRows.size(), 2u);
    ASSERT_EQ(udpRows.size(), 1u);
    // The sizes asserted above make these indexes valid. The order of the two server rows does not
    // matter, since the expected status follows from each row's state.
    for (const RawSocketRow& row : {clientRows[0], serverRows[0], serverRows[1]}) {
        SCOPED_TRACE(row.stateCode);
        EXPECT_EQ(row.traffic, row.stateCode == TcpListen ? TrafficStatus::notApplicable
                                                          : TrafficStatus::noData);
        // The connection has just carried 100 bytes, so a zero here means no data and has to be
        // read together with the status.
        EXPECT_EQ(row.bytesReceived, 0u);
        EXPECT_EQ(row.bytesSent, 0u);
    }
    EXPECT_EQ(udpRows[0].traffic, TrafficStatus::notApplicable);

    // Without the option, nothing is said of any row.
    for (const RawSocketRow& row : readSocketTables().rows)
        EXPECT_EQ(row.traffic, TrafficStatus::notAsked);
}
