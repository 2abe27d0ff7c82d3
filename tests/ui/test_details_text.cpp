// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "details_panel/details_text.h"
#include "ports_table/port_row_logic.h"
#include "fake_scanner.h"
#include "qstring_printer.h"
#include "reference_texts.h"

using namespace tavrel;
using namespace tavrel::test;

TEST(StateColor, ByState)
{
    const struct {
        TcpState state;
        QRgb color;
    } cases[] = {
        {TcpState::listen, 0xFF9F7AEA},      {TcpState::established, 0xFF63B3ED}, {TcpState::timeWait, 0xFF6F6790},
        {TcpState::closeWait, 0xFF6F6790},   {TcpState::none, 0xFFF6AD55},        {TcpState::closed, 0xFFA79FC0},
        {TcpState::synSent, 0xFFA79FC0},     {TcpState::synReceived, 0xFFA79FC0}, {TcpState::finWait1, 0xFFA79FC0},
        {TcpState::finWait2, 0xFFA79FC0},    {TcpState::closing, 0xFFA79FC0},     {TcpState::lastAck, 0xFFA79FC0},
        {TcpState::deleteTcb, 0xFFA79FC0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::toString(c.state).toStdString());
        EXPECT_EQ(stateColor(c.state).rgba(), c.color);
    }
}

TEST(RowKey, GenerationIndexPid)
{
    EXPECT_EQ(rowKey(3, 0, 1234), "3:0:1234");
    EXPECT_EQ(rowKey(0, 17, 0), "0:17:0");
    EXPECT_EQ(rowKey(12, 3, 4294967295u), "12:3:4294967295");
}

TEST(EntranceDelay, TenMillisecondsPerRowCappedAt24)
{
    const struct {
        int index;
        int delay;
    } cases[] = {{0, 0}, {1, 10}, {2, 20}, {23, 230}, {24, 240}, {25, 240}, {29, 240}, {5000, 240}};
    for (const auto& c : cases)
        EXPECT_EQ(entranceDelayMs(c.index), c.delay) << c.index;
}

TEST(PanelKey, PidPortProtocolLabel)
{
    EXPECT_EQ(panelKey(*tcpEntry(443, 1234).v6().local("::", 443).build()), "1234-443-TCPv6");
    EXPECT_EQ(panelKey(*udpEntry(53, 7).build()), "7-53-UDP");
}

TEST(SummaryText, UdpWithoutPathOrServicesIsSevenLines)
{
    const PortEntryPtr entry = udpEntry(5353, 812).local("0.0.0.0", 5353).process("mdns.exe");
    const QString expected = QStringLiteral("Протокол: UDP\n"
                                            "Локальный адрес: 0.0.0.0:5353\n"
                                            "Удалённый адрес: \u2014\n"
                                            "Состояние: \u2014\n"
                                            "PID: 812\n"
                                            "Процесс: mdns.exe\n"
                                            "Путь: \u2014\n");
    EXPECT_EQ(summaryText(*entry), expected);
    EXPECT_FALSE(summaryText(*entry).contains(u'\r'));
}

TEST(SummaryText, ServicesLineIsPluralForOneOrMany)
{
    const struct {
        QStringList services;
        QString lastLine;
    } cases[] = {
        {{"Dnscache"}, "Службы: Dnscache\n"},
        {{"RpcSs", "RpcEptMapper", "DcomLaunch"}, "Службы: RpcSs, RpcEptMapper, DcomLaunch\n"},
    };
    for (const auto& c : cases) {
        const PortEntryPtr entry = tcpEntry(135, 900)
                                       .tcp(TcpState::established)
                                       .v6()
                                       .local("::1", 135)
                                       .remote("::1", 50100)
                                       .process("svchost.exe", "C:\\Windows\\System32\\svchost.exe")
                                       .services(c.services);
        const QString text = summaryText(*entry);
        EXPECT_EQ(text.count(u'\n'), 8);
        EXPECT_TRUE(text.startsWith("Протокол: TCPv6\nЛокальный адрес: [::1]:135\nУдалённый адрес: [::1]:50100\n"
                                    "Состояние: ESTABLISHED\nPID: 900\nПроцесс: svchost.exe\n"
                                    "Путь: C:\\Windows\\System32\\svchost.exe\n"))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.lastLine)) << text.toStdString();
    }
}

TEST(DetailsFields, ServicesLabelPathAndFamily)
{
    EXPECT_EQ(servicesLabel({"Dnscache"}), "Служба");
    EXPECT_EQ(servicesLabel({"a", "b"}), "Службы");

    const PortEntryPtr withPath = tcpEntry(80).process("app", "/usr/bin/app");
    const PortEntryPtr withoutPath = tcpEntry(80).process("app");
    const PortEntryPtr emptyPath = tcpEntry(80).process("app", QString());
    EXPECT_EQ(pathText(*withPath), "/usr/bin/app");
    EXPECT_EQ(pathText(*withoutPath), "Недоступен (нужны права администратора)");
    // An empty path is no path: nothing to show or reveal.
    EXPECT_FALSE(hasPath(*emptyPath));
    EXPECT_EQ(summaryText(*emptyPath).split(u'\n').at(6), "Путь: \u2014");

    EXPECT_EQ(familyText(*tcpEntry(80).v6().build()), "IPv6");
    EXPECT_EQ(familyText(*withPath), "IPv4");
}

TEST(PortChips, DistinctInScanOrder)
{
    // A listener on 135 over IPv4 and IPv6 and three connections from local port 135.
    const PortEntryList ports{
        tcpEntry(135, 900),
        tcpEntry(135, 900).v6().local("::", 135),
        tcpEntry(135, 900).tcp(TcpState::established).remote("10.0.0.2", 50001),
        tcpEntry(135, 900).tcp(TcpState::established).remote("10.0.0.3", 50002),
        tcpEntry(135, 900).tcp(TcpState::established).remote("10.0.0.4", 50003),
    };
    EXPECT_EQ(portChips(ports), (QStringList{"TCP 135", "TCPv6 135"}));

    const PortEntryList mixed{udpEntry(53, 1), tcpEntry(80, 1), udpEntry(53, 1), tcpEntry(53, 1)};
    EXPECT_EQ(portChips(mixed), (QStringList{"UDP 53", "TCP 80", "TCP 53"}));
    EXPECT_TRUE(portChips({}).isEmpty());
}

TEST(PortChips, FirstFortyDistinct)
{
    PortEntryList ports;
    for (quint16 port = 1000; port < 1060; ++port) {
        ports.append(tcpEntry(port, 5));
        ports.append(tcpEntry(1000, 5));  // repeats do not use up places
    }
    const QStringList chips = portChips(ports);
    ASSERT_EQ(chips.size(), 40);
    EXPECT_EQ(chips.first(), "TCP 1000");
    EXPECT_EQ(chips.at(1), "TCP 1001");
    EXPECT_EQ(chips.last(), "TCP 1039");
}
