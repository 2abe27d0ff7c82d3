// SPDX-License-Identifier: MIT
// Closing a real loopback connection of this test as the window does: found
// in a real scan, closed through the scanner's worker.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fake_scanner.h"
#include "services/port_scanner.h"
#include "../support/capabilities.h"

using namespace tavrel;

namespace {

// Opens a TCP connection over loopback with both ends in this process, finds the client's end in a
// real scan and closes it through PortScanner. The other end must then see a reset, and a second
// close must find nothing. A harmless probe runs first, so the test is skipped where the
// capability or the kernel support is lacking. Fd closes its descriptor when it goes out of scope,
// including when an ASSERT leaves the test early.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { ::close(m_fd); }
    // A copy would close the same number twice, and by then it might belong to another descriptor.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

quint16 portOf(int fd, bool peer)
{
    // Starts zeroed, so a failed call yields port 0.
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (peer)
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
    else
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool hasCapNetAdmin()
{
    return tavrel::test::hasEffectiveCapability(12);  // CAP_NET_ADMIN
}

CloseOutcome closeAndWait(PortScanner& scanner, const PortEntryPtr& entry)
{
    QFuture<CloseOutcome> outcome = scanner.closeConnection(entry);
    EXPECT_TRUE(test::waitFor([&] { return outcome.isFinished(); }));
    return outcome.result();
}

}  // namespace

TEST(CloseConnectionLive, AnEntryOfARealScanIsClosedAndItsPeerReset)
{
    if (!hasCapNetAdmin())
        GTEST_SKIP() << "destroying sockets needs CAP_NET_ADMIN, which this process lacks";
    PortScanner scanner;
    const PortEntryPtr nobody = test::tcpEntry(1).tcp(TcpState::established)
                                    .remote(QStringLiteral("127.0.0.1"), 1);
    // Asks to close a connection that should not exist: notFound proves that the kernel handles
    // such requests.
    const CloseOutcome probe = closeAndWait(scanner, nobody);
    if (probe == CloseOutcome::notSupported)
        GTEST_SKIP() << "the kernel cannot destroy sockets (no CONFIG_INET_DIAG_DESTROY)";
    ASSERT_EQ(probe, CloseOutcome::notFound);

    const Fd listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    // The port stays 0, so bind picks a free one, which getsockname reads back for connect.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listening.get(), 1), 0);
    ::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&address), &length);
    const Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Returns before accept4 is called, because the kernel completes the handshake for the listen
    // queue; one thread is enough.
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    const Fd server(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));

    PortEntryPtr ours;
    for (const PortEntryPtr& entry : collect().entries) {
        // The scan can list both ends; the server's has these two ports swapped.
        if (entry->localPort == portOf(client.get(), false)
            && entry->remotePort == portOf(client.get(), true) && !entry->isIpV6)
            ours = entry;
    }
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->pid, quint32(::getpid()));
    EXPECT_EQ(closeSupport(*ours), CloseSupport::supported);

    EXPECT_EQ(closeAndWait(scanner, ours), CloseOutcome::closed);
    // The client's end was closed, so the reset shows up here.
    pollfd p{server.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    char byte;
    EXPECT_EQ(::recv(server.get(), &byte, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET);
    EXPECT_EQ(closeAndWait(scanner, ours), CloseOutcome::notFound);
}
