// SPDX-License-Identifier: MIT
// Closing a connection acts on the very socket the scan saw, in a network
// namespace of this test's own: once that socket has gone, nothing else with
// its addresses is touched — not the listener the kernel would fall back to,
// not a new connection from the same ports by another process.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "native/tcp_entry.h"
#include "native/win32_ports.h"
#include "loopback_sockets.h"
#include "private_network.h"
#include "../support/capabilities.h"

using namespace tavrel::native;
using tavrel::test::localPort;
using tavrel::test::loopbackText;
using tavrel::test::Socket;
using tavrel::test::SocketAddress;
using tavrel::test::socketAddress;

namespace {

// Closed with a reset: the socket leaves at once, without TIME_WAIT.
void abortClose(Socket& closing)
{
    const linger now{1, 0};
    ::setsockopt(closing.fd(), SOL_SOCKET, SO_LINGER, &now, sizeof(now));
    closing.close();
}

// A place to listen on or connect from: family, address text, port.
struct Endpoint {
    int family = AF_INET;
    std::string address;
    std::uint16_t port = 0;
};

SocketAddress addressOf(const Endpoint& endpoint)
{
    return socketAddress(endpoint.family, endpoint.address, endpoint.port);
}

Socket listenOn(Endpoint endpoint)
{
    Socket listening(::socket(endpoint.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const SocketAddress address = addressOf(endpoint);
    EXPECT_EQ(::bind(listening.fd(), address.get(), address.length), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(listening.fd(), 4), 0);
    return listening;
}

// A client of `server` (a loopback address of the listener's family), from
// `fromPort` when given; -1 when connecting fails.
int connectTo(const Endpoint& server, std::uint16_t fromPort = 0)
{
    const int fd = ::socket(server.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fromPort) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        const SocketAddress local = socketAddress(server.family, server.address, fromPort);
        if (::bind(fd, local.get(), local.length) != 0)
            return ::close(fd), -1;
    }
    const SocketAddress address = addressOf(server);
    if (::connect(fd, address.get(), address.length) != 0)
        return ::close(fd), -1;
    return fd;
}

Endpoint loopbackOf(int family, std::uint16_t port)
{
    return {family, loopbackText(family), port};
}

// The TCP row of the connection from local port `local` to remote port
// `remote`, of `pid` when given.
std::optional<RawSocketRow> tableRow(std::uint16_t local, std::uint16_t remote,
                                     std::optional<std::uint32_t> pid = std::nullopt)
{
    for (const RawSocketRow& row : readSocketTables().rows) {
        if (row.isTcp && row.localPort == local && row.remotePort == remote
            && (!pid || row.pid == *pid))
            return row;
    }
    return std::nullopt;
}

bool hasCapNetAdmin()
{
    return tavrel::test::hasEffectiveCapability(12);  // CAP_NET_ADMIN
}

// What recv() says without waiting: the bytes it read, or -errno.
int receiveNow(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n < 0 ? -errno : int(n);
}

#define SKIP_UNLESS_SOCKETS_CAN_BE_DESTROYED()                                                      \
    do {                                                                                           \
        if (!hasCapNetAdmin())                                                                     \
            GTEST_SKIP() << "destroying sockets needs CAP_NET_ADMIN, which this process lacks";   \
        RawSocketRow nobody;                                                                       \
        nobody.isTcp = true;                                                                       \
        nobody.localAddress = nobody.remoteAddress = "127.0.0.1";                                  \
        nobody.localPort = nobody.remotePort = 1;                                                  \
        nobody.stateCode = 5;                                                                      \
        if (closeTcpConnection(nobody) == CloseOutcome::notSupported)                              \
            GTEST_SKIP() << "the kernel cannot destroy sockets (no CONFIG_INET_DIAG_DESTROY)";     \
    } while (false)

}  // namespace

// The listener's own address: a loopback one of either family, or IPv4's any.
class PeerLeft : public testing::TestWithParam<Endpoint> {};

TEST_P(PeerLeft, TheGoneServerEndIsNotFoundAndItsListenerStillAccepts)
{
    SKIP_UNLESS_SOCKETS_CAN_BE_DESTROYED();
    Socket listening = listenOn(GetParam());
    const Endpoint server = loopbackOf(GetParam().family, localPort(listening.fd()));
    Socket client(connectTo(server));
    ASSERT_GE(client.fd(), 0);
    Socket served(::accept4(listening.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(served.fd(), 0);
    const auto row = tableRow(server.port, localPort(client.fd()), ::getpid());
    ASSERT_TRUE(row);
    ASSERT_NE(row->socketCookie, 0u) << "the scan gave the socket no cookie";
    EXPECT_EQ(closeSupport(*row), CloseSupport::supported);

    // The client leaves; the server ends its side too.
    client.close();
    abortClose(served);
    ASSERT_FALSE(tableRow(server.port, row->remotePort, ::getpid()));

    EXPECT_EQ(closeTcpConnection(*row), CloseOutcome::notFound);

    // The listener is untouched: it is still listed and takes a new client.
    const Socket again(connectTo(server));
    ASSERT_GE(again.fd(), 0) << "the listener refused: " << std::strerror(errno);
    const Socket accepted(::accept4(listening.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_GE(accepted.fd(), 0);
}

INSTANTIATE_TEST_SUITE_P(ListenerAddress, PeerLeft,
                         testing::Values(Endpoint{AF_INET, "127.0.0.1"}, Endpoint{AF_INET, "0.0.0.0"},
                                         Endpoint{AF_INET6, "::1"}),
                         [](const testing::TestParamInfo<Endpoint>& info) {
                             return info.param.family == AF_INET6  ? std::string("LoopbackV6")
                                    : info.param.address == "0.0.0.0" ? std::string("AnyV4")
                                                                      : std::string("LoopbackV4");
                         });

TEST(ReconnectedByAnotherProcess, TheOldRowFindsNothingAndTheNewConnectionLives)
{
    SKIP_UNLESS_SOCKETS_CAN_BE_DESTROYED();
    Socket listening = listenOn({AF_INET, "127.0.0.1"});
    const Endpoint server = loopbackOf(AF_INET, localPort(listening.fd()));
    Socket client(connectTo(server));
    ASSERT_GE(client.fd(), 0);
    const std::uint16_t clientPort = localPort(client.fd());
    Socket served(::accept4(listening.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    const auto row = tableRow(clientPort, server.port, ::getpid());
    ASSERT_TRUE(row);
    ASSERT_NE(row->socketCookie, 0u);

    // Both ends reset, so no TIME_WAIT holds the ports; then a child process
    // connects from the same port to the same listener.
    abortClose(client);
    abortClose(served);
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the parent's end of `done` may be open, or closing it would not end the read.
        ::close(done[1]);
        ::close(ready[0]);
        const int fd = connectTo(server, clientPort);
        const char ok = fd >= 0 ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        char wait;
        (void)!::read(done[0], &wait, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1) << "the child could not connect from port " << clientPort;
    const Socket childsPeer(::accept4(listening.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    const auto reconnected = tableRow(clientPort, server.port, std::uint32_t(child));
    ASSERT_TRUE(reconnected);
    EXPECT_NE(reconnected->socketCookie, row->socketCookie);

    EXPECT_EQ(closeTcpConnection(*row), CloseOutcome::notFound);

    // The child's connection was not reset.
    EXPECT_EQ(receiveNow(childsPeer.fd()), -EAGAIN);
    EXPECT_TRUE(tableRow(clientPort, server.port, std::uint32_t(child)));
    ::close(done[1]);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
}

// Sockets the table does not show, and a socket shown once.
TEST(TableStates, ABoundSocketThatDoesNotListenIsNotListedAndAListenerIsListedOnce)
{
    if (!tavrel::test::inPrivateNetwork())
        GTEST_SKIP() << "needs a network namespace of its own, to count rows";
    const Socket bound(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const SocketAddress address = socketAddress(AF_INET, "127.0.0.1", 0);
    ASSERT_EQ(::bind(bound.fd(), address.get(), address.length), 0);
    const Socket listening = listenOn({AF_INET, "127.0.0.1"});

    int boundRows = 0, listenerRows = 0;
    for (const RawSocketRow& row : readSocketTables().rows) {
        if (!row.isTcp)
            continue;
        boundRows += row.localPort == localPort(bound.fd());
        listenerRows += row.localPort == localPort(listening.fd());
    }
    EXPECT_EQ(boundRows, 0);
    EXPECT_EQ(listenerRows, 1);
}
