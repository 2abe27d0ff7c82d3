// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "models/port_entry.h"
#include "reference_texts.h"

using namespace tavrel;
using tavrel::test::toString;

namespace {

// Checks the port entry model: TCP state codes in both directions, the labels and enumeration
// texts, the endpoint strings, and how shared entries compare. The entry tests start from
// tcpEntry, which fills a listening TCP row with a fixed pid and process name, and then change
// only the fields their case depends on.
PortEntry tcpEntry(QString local, quint16 localPort, QString remote, quint16 remotePort,
                   bool v6 = false)
{
    PortEntry e;
    e.protocol = PortProtocol::tcp;
    e.isIpV6 = v6;
    e.localAddress = std::move(local);
    e.localPort = localPort;
    e.remoteAddress = std::move(remote);
    e.remotePort = remotePort;
    e.state = TcpState::listen;
    e.pid = 1234;
    e.processName = QStringLiteral("svchost.exe");
    return e;
}

}  // namespace

TEST(TcpState, CodesAndLabelsInDeclarationOrder)
{
    // Each row is checked both ways, state to code and code to state, so a slip in either mapping
    // fails. The none state pairs with 0 and shows a dash.
    const struct {
        TcpState state;
        quint32 code;
        const char* label;
    } cases[] = {
        {TcpState::closed, 1, "CLOSED"},         {TcpState::listen, 2, "LISTENING"},
        {TcpState::synSent, 3, "SYN_SENT"},      {TcpState::synReceived, 4, "SYN_RCVD"},
        {TcpState::established, 5, "ESTABLISHED"}, {TcpState::finWait1, 6, "FIN_WAIT1"},
        {TcpState::finWait2, 7, "FIN_WAIT2"},    {TcpState::closeWait, 8, "CLOSE_WAIT"},
        {TcpState::closing, 9, "CLOSING"},       {TcpState::lastAck, 10, "LAST_ACK"},
        {TcpState::timeWait, 11, "TIME_WAIT"},   {TcpState::deleteTcb, 12, "DELETE_TCB"},
        {TcpState::none, 0, "\u2014"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(code(c.state), c.code);
        EXPECT_EQ(label(c.state), QString::fromUtf8(c.label));
        EXPECT_EQ(tcpStateFromCode(c.code), c.state);
    }
}

TEST(TcpState, UnknownCodesAreNone)
{
    // 0 is the code of none itself, 13 is one past deleteTcb at 12, and 0xFFFFFFFF is the largest
    // quint32.
    for (quint32 unknown : {0u, 13u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(tcpStateFromCode(unknown), TcpState::none) << unknown;
}

TEST(Enumerations, TextForms)
{
    EXPECT_EQ(toString(TcpState::listen), "TcpState.listen");
    EXPECT_EQ(toString(PortProtocol::udp), "PortProtocol.udp");
    EXPECT_EQ(toString(SortColumn::localAddress), "SortColumn.localAddress");
    EXPECT_EQ(label(PortProtocol::tcp), "TCP");
    EXPECT_EQ(label(PortProtocol::udp), "UDP");
}

TEST(PortEntry, Endpoints)
{
    // The IPv6 flag stays false in these cases, so the brackets have to follow from the address
    // text: "::" with 135 gives "[::]:135". An empty address gives the dash even with port 80,
    // while port 0 is still printed.
    const struct {
        const char* address;
        quint16 port;
        const char* text;
    } cases[] = {
        {"127.0.0.1", 5000, "127.0.0.1:5000"},
        {"::", 135, "[::]:135"},
        {"fe80::1%12", 546, "[fe80::1%12]:546"},
        {"0.0.0.0", 0, "0.0.0.0:0"},
        {"", 80, "\u2014"},
    };
    for (const auto& c : cases) {
        // The same address and port go on both sides, so one expected text covers both endpoints.
        PortEntry e = tcpEntry(QString::fromUtf8(c.address), c.port, QString::fromUtf8(c.address), c.port);
        EXPECT_EQ(e.localEndpoint(), QString::fromUtf8(c.text)) << c.address;
        EXPECT_EQ(e.remoteEndpoint(), QString::fromUtf8(c.text)) << c.address;
    }
}

TEST(PortEntry, DerivedTextsOfAnIpV6Listener)
{
    const PortEntry e = tcpEntry("::", 445, "::", 0, true);
    EXPECT_EQ(e.localEndpoint(), "[::]:445");
    EXPECT_EQ(e.remoteEndpoint(), "[::]:0");
    EXPECT_EQ(e.protocolLabel(), "TCPv6");
}

TEST(PortEntry, RemoteEndpointMissing)
{
    // The remote fields are filled on purpose, so the missing text can come only from the
    // protocol.
    PortEntry udp = tcpEntry("0.0.0.0", 53, "10.0.0.1", 99);
    udp.protocol = PortProtocol::udp;
    udp.state = TcpState::none;
    EXPECT_EQ(udp.remoteEndpoint(), missingText) << "UDP ignores its remote fields";
    EXPECT_EQ(label(udp.state), missingText);
    EXPECT_EQ(udp.protocolLabel(), "UDP");
    udp.isIpV6 = true;
    EXPECT_EQ(udp.protocolLabel(), "UDPv6");

    // A TCP entry lacks a remote endpoint when its address is empty.
    EXPECT_EQ(tcpEntry("0.0.0.0", 80, "", 0).remoteEndpoint(), missingText);
}

TEST(PortEntry, EntriesAreComparedByIdentity)
{
    const auto a = std::make_shared<const PortEntry>(tcpEntry("::", 1, "", 0));
    // A copy with equal fields in its own allocation: shared pointers compare by address, so a and
    // b differ.
    const auto b = std::make_shared<const PortEntry>(*a);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a);
}
