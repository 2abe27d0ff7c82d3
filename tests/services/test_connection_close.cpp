// SPDX-License-Identifier: MIT
// An entry of a scan back to the socket-table row it came from, and which
// entries can be closed.
#include <gtest/gtest.h>

#include "fake_scanner.h"
#include "services/connection_close.h"

using namespace tavrel;
using test::tcpEntry;
using test::udpEntry;

// Covers the way from a scanned entry to closing its connection. socketRowOf rebuilds the
// socket-table row, closeSupport says whether the entry is a connection that can be named to the
// system, and closeConnection reports its outcome through a future. closeBlock also weighs whether
// the entry is still present, whether the program is elevated and which system it runs on, and
// gives the reason a close is not possible.
TEST(SocketRowOf, TheRowTheEntryWasMadeFrom)
{
    const PortEntryPtr entry = tcpEntry(50123, 77)
                                   .tcp(TcpState::closeWait)
                                   .local(QStringLiteral("10.0.0.5"), 50123)
                                   .remote(QStringLiteral("192.168.1.9"), 443);
    const native::RawSocketRow row = socketRowOf(*entry);
    EXPECT_TRUE(row.isTcp);
    EXPECT_FALSE(row.isIpV6);
    EXPECT_EQ(row.localAddress, "10.0.0.5");
    EXPECT_EQ(row.localPort, 50123);
    EXPECT_EQ(row.remoteAddress, "192.168.1.9");
    EXPECT_EQ(row.remotePort, 443);
    EXPECT_EQ(row.stateCode, 8u);  // CLOSE_WAIT
    EXPECT_EQ(row.pid, 77u);

    // UDP has no state, so the code is 0 and not one of the TCP values.
    const native::RawSocketRow udp = socketRowOf(*udpEntry(53).v6().build());
    EXPECT_FALSE(udp.isTcp);
    EXPECT_TRUE(udp.isIpV6);
    EXPECT_EQ(udp.stateCode, 0u);
}

TEST(CloseSupport, ConnectionsOverIpV4OrNamedByTheirCookie)
{
    // Returns the builder and not a finished entry, so a table row can still add v6() or a cookie,
    // or replace the remote end.
    const auto connection = [](TcpState state) {
        return tcpEntry(50000).tcp(state).remote(QStringLiteral("127.0.0.1"), 8080);
    };
    const struct {
        const char* what;
        PortEntryPtr entry;
        CloseSupport support;
    } cases[] = {
        {"established", connection(TcpState::established), CloseSupport::supported},
        {"time wait", connection(TcpState::timeWait), CloseSupport::supported},
        {"established over IPv6", connection(TcpState::established).v6(), CloseSupport::ipV6},
        {"IPv6 with the socket's cookie", connection(TcpState::established).v6().cookie(5),
         CloseSupport::supported},
        {"listener", tcpEntry(80), CloseSupport::notAConnection},
        {"udp", udpEntry(53), CloseSupport::notAConnection},
        {"no remote end", connection(TcpState::closed).remote(QStringLiteral("0.0.0.0"), 0),
         CloseSupport::notAConnection},
    };
    for (const auto& c : cases)
        EXPECT_EQ(closeSupport(*c.entry), c.support) << c.what;
}

TEST(CloseConnection, WhatIsNoIpV4ConnectionIsNotSupported)
{
    // The empty pointer is a permitted argument: it gives notSupported through a finished future,
    // like the UDP entry and the listener.
    for (const PortEntryPtr& entry : {PortEntryPtr(), udpEntry(53).build(), tcpEntry(80).build()}) {
        QFuture<CloseOutcome> outcome = closeConnection(entry);
        ASSERT_TRUE(test::waitFor([&] { return outcome.isFinished(); }));
        EXPECT_EQ(outcome.result(), CloseOutcome::notSupported);
    }
}

// The one rule every place that offers "Разорвать соединение" follows.
TEST(CloseBlock, WhyAConnectionCannotBeClosed)
{
    // The entries differ in what names the socket: v4 and v6 have only addresses and ports,
    // v4Named and v6Named also a cookie.
    const PortEntryPtr v4 = tcpEntry(50000).tcp(TcpState::established).remote(QStringLiteral("127.0.0.1"), 8080);
    const PortEntryPtr v4Named = tcpEntry(50000).tcp(TcpState::established)
                                     .remote(QStringLiteral("127.0.0.1"), 8080).cookie(9);
    const PortEntryPtr v6Named = tcpEntry(50000).tcp(TcpState::established).v6()
                                     .local(QStringLiteral("::1"), 50000).remote(QStringLiteral("::1"), 8080).cookie(9);
    const PortEntryPtr v6 = tcpEntry(50000).tcp(TcpState::established).v6()
                                .local(QStringLiteral("::1"), 50000).remote(QStringLiteral("::1"), 8080);
    // Has a cookie on purpose: a cookie does not turn a listener into a connection.
    const PortEntryPtr listener = tcpEntry(80).cookie(3);
    const PortEntryPtr udp = udpEntry(53);
    constexpr auto windows = HostSystem::windows;
    constexpr auto linuxOs = HostSystem::linuxOs;
    // The same entry can get different answers. v4 lacks a cookie, so it gives noSocketName on
    // Linux even for root, yet none on Windows, where this rule asks for neither cookie nor
    // elevation. With a cookie IPv6 passes on Linux, while on Windows v6 is blocked even when
    // elevated.
    const struct {
        const char* what;
        PortEntryPtr entry;
        // False stands for an entry whose connection is no longer there, which gives gone on both
        // systems even when elevated.
        bool present;
        bool elevated;
        HostSystem system;
        CloseBlock block;
    } cases[] = {
        {"Linux, root, cookie", v4Named, true, true, linuxOs, CloseBlock::none},
        {"Linux, root, IPv6 with cookie", v6Named, true, true, linuxOs, CloseBlock::none},
        {"Linux, not root", v4Named, true, false, linuxOs, CloseBlock::notElevated},
        {"Linux, /proc/net row without cookie", v4, true, true, linuxOs, CloseBlock::noSocketName},
        {"Linux, gone", v4Named, false, true, linuxOs, CloseBlock::gone},
        {"Linux, listener", listener, true, true, linuxOs, CloseBlock::notAConnection},
        {"Linux, UDP", udp, true, true, linuxOs, CloseBlock::notAConnection},
        {"Windows, IPv4", v4, true, false, windows, CloseBlock::none},
        {"Windows, IPv6", v6, true, true, windows, CloseBlock::ipV6OnWindows},
        {"Windows, gone", v4, false, true, windows, CloseBlock::gone},
        {"Windows, listener", tcpEntry(80), true, true, windows, CloseBlock::notAConnection},
    };
    for (const auto& c : cases)
        EXPECT_EQ(closeBlock(*c.entry, c.present, c.elevated, c.system), c.block) << c.what;
}
