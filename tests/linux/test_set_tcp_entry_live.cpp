// SPDX-License-Identifier: MIT
// Closing real loopback connections of this test through the public native
// function, from the row the real socket tables give: the kernel aborts the
// closed end, resets the peer, and the connection leaves the tables.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "native/tcp_entry.h"
#include "native/win32_ports.h"
#include "loopback_sockets.h"
#include "../support/capabilities.h"

using namespace tavrel::native;
using tavrel::test::localPort;
using tavrel::test::Socket;

namespace {

constexpr int CapNetAdmin = 12;

std::uint16_t remotePort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// An established loopback connection: its two ends.
struct Connection {
    Socket client;
    Socket server;
};

Connection connectOverLoopback()
{
    Socket listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    EXPECT_EQ(::bind(listening.fd(), reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(listening.fd(), 1), 0);
    ::getsockname(listening.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(client.fd(), reinterpret_cast<sockaddr*>(&address), length), 0);
    Socket server(::accept4(listening.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_GE(server.fd(), 0);
    return {std::move(client), std::move(server)};
}

// The row of the TCP table for the connection end `fd`, as a scan reads it.
std::optional<RawSocketRow> tableRow(int fd)
{
    const std::uint16_t local = localPort(fd), remote = remotePort(fd);
    for (const RawSocketRow& row : readSocketTables().rows) {
        if (row.isTcp && !row.isIpV6 && row.localPort == local && row.remotePort == remote
            && row.localAddress == "127.0.0.1" && row.remoteAddress == "127.0.0.1")
            return row;
    }
    return std::nullopt;
}

bool dropCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[capability / 32].effective &= ~(1u << (capability % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// A row that names no connection: a loopback port pair nobody holds.
RawSocketRow nobodysConnection()
{
    RawSocketRow row;
    row.isTcp = true;
    row.localAddress = "127.0.0.1";
    row.localPort = 1;
    row.remoteAddress = "127.0.0.1";
    row.remotePort = 1;
    row.stateCode = 5;
    return row;
}

// What recv() says: the bytes it read, or -errno.
int receive(int fd)
{
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n < 0 ? -errno : int(n);
}

bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 5000) == 1;
}

// Skips on a kernel that cannot destroy sockets. A 4-tuple nobody holds is
// looked up before the rights are checked, so the probe needs no rights.
#define SKIP_UNLESS_THE_KERNEL_DESTROYS_SOCKETS()                                                  \
    do {                                                                                           \
        const CloseOutcome probe = closeTcpConnection(nobodysConnection());                        \
        if (probe == CloseOutcome::notSupported)                                                   \
            GTEST_SKIP() << "the kernel cannot destroy sockets (no CONFIG_INET_DIAG_DESTROY)";     \
        ASSERT_EQ(probe, CloseOutcome::notFound);                                                  \
    } while (false)

}  // namespace

class CloseConnectionLive : public testing::TestWithParam<bool> {};

TEST_P(CloseConnectionLive, TheClosedEndIsAbortedAndThePeerIsReset)
{
    SKIP_UNLESS_THE_KERNEL_DESTROYS_SOCKETS();
    if (!tavrel::test::hasEffectiveCapability(CapNetAdmin))
        GTEST_SKIP() << "destroying sockets needs CAP_NET_ADMIN, which this process lacks";
    const Connection connection = connectOverLoopback();
    const bool closeTheClient = GetParam();
    const int closed = closeTheClient ? connection.client.fd() : connection.server.fd();
    const int peer = closeTheClient ? connection.server.fd() : connection.client.fd();
    const auto row = tableRow(closed);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->stateCode, 5u);  // ESTABLISHED

    EXPECT_EQ(closeTcpConnection(*row), CloseOutcome::closed);

    // tcp_abort(): the destroyed socket reports ECONNABORTED once, then end of
    // stream; the reset it sends makes the peer report ECONNRESET once, then
    // end of stream.
    EXPECT_EQ(receive(closed), -ECONNABORTED);
    EXPECT_EQ(receive(closed), 0);
    ASSERT_TRUE(readable(peer));
    EXPECT_EQ(receive(peer), -ECONNRESET);
    EXPECT_EQ(receive(peer), 0);

    // Both ends have left the tables; a second close finds nothing.
    EXPECT_FALSE(tableRow(closed));
    EXPECT_FALSE(tableRow(peer));
    EXPECT_EQ(closeTcpConnection(*row), CloseOutcome::notFound);
}

INSTANTIATE_TEST_SUITE_P(EitherEnd, CloseConnectionLive, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "ClientEnd" : "ServerEnd";
                         });

TEST(CloseConnectionLiveRights, WithoutCapNetAdminItIsAccessDeniedAndTheConnectionLives)
{
    SKIP_UNLESS_THE_KERNEL_DESTROYS_SOCKETS();
    const Connection connection = connectOverLoopback();
    const auto row = tableRow(connection.client.fd());
    ASSERT_TRUE(row);

    // The capability is dropped in a child of ours, so the rest of the tests
    // keep it; a process that never had it just asks.
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int outcome = -1;
        if (!tavrel::test::hasEffectiveCapability(CapNetAdmin) || dropCapability(CapNetAdmin))
            outcome = int(closeTcpConnection(*row));
        (void)!::write(result[1], &outcome, sizeof(outcome));
        ::_exit(0);
    }
    ::close(result[1]);
    int outcome = -2;
    EXPECT_EQ(::read(result[0], &outcome, sizeof(outcome)), ssize_t(sizeof(outcome)));
    ::close(result[0]);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ASSERT_NE(outcome, -1) << "the child could not drop CAP_NET_ADMIN";
    EXPECT_EQ(CloseOutcome(outcome), CloseOutcome::accessDenied);

    // Nothing happened to the connection.
    ASSERT_EQ(::send(connection.client.fd(), "x", 1, MSG_NOSIGNAL), 1);
    ASSERT_TRUE(readable(connection.server.fd()));
    EXPECT_EQ(receive(connection.server.fd()), 1);
    EXPECT_TRUE(tableRow(connection.client.fd()));
}
