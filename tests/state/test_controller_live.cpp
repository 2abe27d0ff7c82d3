// SPDX-License-Identifier: MIT
// A real scan of this machine through the controller finds a listener that the
// test itself opened.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fake_scanner.h"
#include "services/port_scanner.h"
#include "state/ports_controller.h"

using namespace tavrel;

// Opens a TCP listener on the loopback address, lets a controller with the real scanner make its
// first scan, and looks the listener up among the visible entries after a search for its address
// and port. The controller scans as soon as it is built, so the socket must be listening before
// that. The entry found is then checked against this process's own pid and executable name.
TEST(ControllerLive, FindsOurOwnLoopbackListener)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, so the system picks a free port; getsockname below reads it
    // back.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const quint16 port = ntohs(address.sin_port);

    PortsController controller(std::make_unique<PortScanner>());
    ASSERT_TRUE(test::waitFor([&] { return !controller.loading(); }));
    ASSERT_FALSE(controller.error()) << controller.error()->toStdString();
    EXPECT_TRUE(controller.lastUpdated());

    controller.setQuery(QStringLiteral("127.0.0.1:%1").arg(port));
    const quint32 ownPid = quint32(getpid());
    PortEntryPtr found;
    for (const PortEntryPtr& entry : controller.visibleEntries()) {
        if (entry->localPort == port && entry->protocol == PortProtocol::tcp)
            found = entry;
    }
    // The entry outlives the socket, so closing first keeps the descriptor from leaking when the
    // next assertion ends the test.
    close(listener);
    ASSERT_TRUE(found) << "no entry for 127.0.0.1:" << port;
    EXPECT_EQ(found->localAddress, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(found->isIpV6);
    EXPECT_EQ(found->state, TcpState::listen);
    EXPECT_EQ(found->pid, ownPid);
    EXPECT_FALSE(found->processName.startsWith(QStringLiteral("Неизвестно")));
    ASSERT_TRUE(found->processPath);
    EXPECT_TRUE(found->processPath->endsWith(QStringLiteral("test_controller_live")))
        << found->processPath->toStdString();
    EXPECT_FALSE(controller.portsOfPid(ownPid).isEmpty());
}
