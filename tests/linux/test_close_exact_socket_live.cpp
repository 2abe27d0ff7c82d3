// SPDX-License-Identifier: MIT
// Closing a connection acts on the very socket the scan saw, in a network
// namespace of this test's own: once that socket has gone, nothing else with
// its addresses is touched — not the listener the kernel would fall back to,
// not a new connection from the same ports by another process.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "native/tcp_entry.h"
#include "native/win32_ports.h"
#include "private_network.h"
#include "../support/capabilities.h"

using namespace tavrel::native;

namespace {

class Socket {
public:
    explicit Socket(int fd = -1) : m_fd(fd) {}
    Socket(Socket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Socket& operator=(Socket&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Socket() { reset(); }
    int fd() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closed with a reset: the socket leaves at once, without TIME_WAIT.
    void abort()
    {
        const linger now{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof(now));
        reset();
    }

private:
    int m_fd;
};

// A place to listen on or connect from: family, address text, port.
struct Endpoint {
    int family = AF_INET;
    std::string address;
    std::uint16_t port = 0;
};

sockaddr_storage socketAddress(const Endpoint& endpoint, socklen_t& length)
{
    sockaddr_storage storage{};
    if (endpoint.family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(endpoint.port);
        ::inet_pton(AF_INET6, endpoint.address.c_str(), &a->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(endpoint.port);
        ::inet_pton(AF_INET, endpoint.address.c_str(), &a->sin_addr);
        length = sizeof(sockaddr_in);
    }
    return storage;
}

std::uint16_t portOf(int fd, bool peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (peer)
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
    else
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

Socket listenOn(Endpoint endpoint)
{
    Socket listening(::socket(endpoint.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    socklen_t length = 0;
    const sockaddr_storage address = socketAddress(endpoint, length);
    EXPECT_EQ(::bind(listening.fd(), reinterpret_cast<const sockaddr*>(&address), length), 0)
        << std::strerror(errno);
    EXPECT_EQ(::listen(listening.fd(), 4), 0);
    return listening;
}

// A client of `server` (a loopback address of the listener's family), from
// `localPort` when given; -1 when connecting fails.
int connectTo(const Endpoint& server, std::uint16_t localPort = 0)
{
    const int fd = ::socket(server.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (localPort) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        socklen_t length = 0;
        const sockaddr_storage local = socketAddress({server.family, server.address, localPort}, length);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), length) != 0)
            return ::close(fd), -1;
    }
    socklen_t length = 0;
    const sockaddr_storage address = socketAddress(server, length);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return ::close(fd), -1;
    return fd;
}

Endpoint loopbackOf(int family, std::uint16_t port)
{
    return {family, family == AF_INET6 ? "::1" : "127.0.0.1", port};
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
    const Endpoint server = loopbackOf(GetParam().family, portOf(listening.fd(), false));
    Socket client(connectTo(server));
    ASSERT_GE(client.fd(), 0);
    Socket served(::accept4(listening.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(served.fd(), 0);
    const auto row = tableRow(server.port, portOf(client.fd(), false), ::getpid());
    ASSERT_TRUE(row);
    ASSERT_NE(row->socketCookie, 0u) << "the scan gave the socket no cookie";
    EXPECT_EQ(closeSupport(*row), CloseSupport::supported);

    // The client leaves; the server ends its side too.
    client.reset();
    served.abort();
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
    const Endpoint server = loopbackOf(AF_INET, portOf(listening.fd(), false));
    Socket client(connectTo(server));
    ASSERT_GE(client.fd(), 0);
    const std::uint16_t clientPort = portOf(client.fd(), false);
    Socket served(::accept4(listening.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    const auto row = tableRow(clientPort, server.port, ::getpid());
    ASSERT_TRUE(row);
    ASSERT_NE(row->socketCookie, 0u);

    // Both ends reset, so no TIME_WAIT holds the ports; then a child process
    // connects from the same port to the same listener.
    client.abort();
    served.abort();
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
    socklen_t length = 0;
    const sockaddr_storage address = socketAddress({AF_INET, "127.0.0.1", 0}, length);
    ASSERT_EQ(::bind(bound.fd(), reinterpret_cast<const sockaddr*>(&address), length), 0);
    const Socket listening = listenOn({AF_INET, "127.0.0.1"});

    int boundRows = 0, listenerRows = 0;
    for (const RawSocketRow& row : readSocketTables().rows) {
        if (!row.isTcp)
            continue;
        boundRows += row.localPort == portOf(bound.fd(), false);
        listenerRows += row.localPort == portOf(listening.fd(), false);
    }
    EXPECT_EQ(boundRows, 0);
    EXPECT_EQ(listenerRows, 1);
}
