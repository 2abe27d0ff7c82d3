// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>

#include "details_panel/details_text.h"
#include "details_panel/traffic_details.h"
#include "ports_table/port_row_logic.h"
#include "fake_scanner.h"
#include "qstring_printer.h"
#include "reference_texts.h"

using namespace tavrel;
using namespace tavrel::test;
using namespace Qt::StringLiterals;

// Compares the texts, colours, keys and small decisions derived from a port entry with literal
// expectations, so a changed character, separator or limit shows up as a failure. The tests build
// entries with the tcpEntry and udpEntry builders, hand them straight to the function under test
// and compare its result, without a window or a scan. Where a result depends on the host system or
// a time zone, it is mostly passed as an argument, so both variants are checked on any machine. No
// test leaves state behind for another, so their order does not matter.
TEST(StateColor, ByState)
{
    // The colours are in AARRGGBB form, all fully opaque. TIME_WAIT and CLOSE_WAIT share one
    // colour, a socket without a state has its own, and the states from closed to deleteTcb fall
    // together on a single neutral one.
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
        // Names the state in a failure message, which would otherwise show two numbers and not the
        // row of the table they came from.
        SCOPED_TRACE(test::toString(c.state).toStdString());
        EXPECT_EQ(stateColor(c.state).rgba(), c.color);
    }
}

TEST(RowKey, GenerationAndSocket)
{
    const PortEntryPtr connection = tcpEntry(5000, 1234).tcp(TcpState::established).remote("10.0.0.2", 443);
    // The parts are the generation, the protocol label, the local address, the remote address and
    // the PID. State and process name are left out, so a row keeps its identity while those
    // change.
    EXPECT_EQ(rowKey(3, *connection), "3:TCP 127.0.0.1:5000 10.0.0.2:443 1234");
    // The same socket in another state or under another name keeps its key.
    EXPECT_EQ(rowKey(3, *tcpEntry(5000, 1234).tcp(TcpState::closeWait).remote("10.0.0.2", 443).process("x").build()),
              rowKey(3, *connection));
    // Each of these departs from the connection in one builder call: the remote port, the PID, the
    // remote address and the address family. Dropping any of these parts from the key would make
    // two different sockets share a row.
    const PortEntryPtr others[] = {
        tcpEntry(5000, 1234).tcp(TcpState::established).remote("10.0.0.2", 444),
        tcpEntry(5000, 1235).tcp(TcpState::established).remote("10.0.0.2", 443),
        tcpEntry(5000, 1234).tcp(TcpState::established).remote("10.0.0.3", 443),
        tcpEntry(5000, 1234).v6().tcp(TcpState::established).remote("10.0.0.2", 443),
    };
    for (const PortEntryPtr& other : others)
        EXPECT_NE(rowKey(3, *other), rowKey(3, *connection)) << rowKey(3, *other).toStdString();
    // The generation is part of the key, so the same socket under another generation counts as a
    // different row.
    EXPECT_NE(rowKey(4, *connection), rowKey(3, *connection));
}

TEST(EntranceDelay, TenMillisecondsPerRowCappedAt24)
{
    // The delay is ten times the index until index 24: 23 gives 230, 24 gives 240 and 25 stays at
    // 240. Without the cap, row 5000 would wait 50 seconds.
    const struct {
        int index;
        int delay;
    } cases[] = {{0, 0}, {1, 10}, {2, 20}, {23, 230}, {24, 240}, {25, 240}, {29, 240}, {5000, 240}};
    for (const auto& c : cases)
        EXPECT_EQ(entranceDelayMs(c.index), c.delay) << c.index;
}

TEST(PanelKey, PidPortProtocolLabel)
{
    // The order is PID, local port, protocol label. The address does not appear, so this key is
    // coarser than a row key: sockets of one process on the same port and protocol share it.
    EXPECT_EQ(panelKey(*tcpEntry(443, 1234).v6().local("::", 443).build()), "1234-443-TCPv6");
    EXPECT_EQ(panelKey(*udpEntry(53, 7).build()), "7-53-UDP");
}

TEST(SummaryText, UdpWithoutPathOrServicesIsSevenLines)
{
    // Neither a path nor services are set here. The missing path keeps its line and gets a dash,
    // as do the remote address and the state, while the services line is dropped altogether.
    const PortEntryPtr entry = udpEntry(5353, 812).local("0.0.0.0", 5353).process("mdns.exe");
    const QString expected = QStringLiteral("Протокол: UDP\n"
                                            "Локальный адрес: 0.0.0.0:5353\n"
                                            "Удалённый адрес: \u2014\n"
                                            "Состояние: \u2014\n"
                                            "PID: 812\n"
                                            "Процесс: mdns.exe\n"
                                            "Путь: \u2014\n");
    EXPECT_EQ(summaryText(*entry), expected);
    // Lines are parted by a bare line feed on every system, so no carriage return may slip in on
    // Windows.
    EXPECT_FALSE(summaryText(*entry).contains(u'\r'));
}

TEST(SummaryText, ServicesLineIsPluralForOneOrMany)
{
    // The summary uses the plural label even for a single service, unlike servicesLabel, which
    // tells one from many.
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
        // Seven fixed lines plus the services line, each closed by a line feed, the last one
        // included.
        EXPECT_EQ(text.count(u'\n'), 8);
        // IPv6 addresses stand in square brackets, because the colon before the port could not be
        // told from those of the address otherwise.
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

    // Three different inputs: a path, no path argument at all, and a path that is given but holds
    // a null string. The last one must be treated like the second.
    const PortEntryPtr withPath = tcpEntry(80).process("app", "/usr/bin/app");
    const PortEntryPtr withoutPath = tcpEntry(80).process("app");
    const PortEntryPtr emptyPath = tcpEntry(80).process("app", QString());
    EXPECT_EQ(pathText(*withPath), "/usr/bin/app");
    // The panel explains why there is no path, where the summary prints only a dash.
    EXPECT_EQ(pathText(*withoutPath), "Недоступен (нужны права администратора)");
    // An empty path is no path: nothing to show or reveal.
    EXPECT_FALSE(hasPath(*emptyPath));
    // Index 6 is the seventh line, the one with the path; the services line would come after it,
    // so the index holds with or without services.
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
    // A chip consists of the protocol label and the local port only, so the listener and its three
    // connections fold into one, and five entries give two chips in the order of first appearance.
    EXPECT_EQ(portChips(ports), (QStringList{"TCP 135", "TCPv6 135"}));

    // Port 53 appears under both UDP and TCP and gives two chips, while the second UDP 53 adds
    // nothing.
    const PortEntryList mixed{udpEntry(53, 1), tcpEntry(80, 1), udpEntry(53, 1), tcpEntry(53, 1)};
    EXPECT_EQ(portChips(mixed), (QStringList{"UDP 53", "TCP 80", "TCP 53"}));
    EXPECT_TRUE(portChips({}).isEmpty());
}

TEST(PortChips, FirstFortyDistinct)
{
    PortEntryList ports;
    // Builds 120 entries with 60 distinct ports. If the limit counted entries instead of distinct
    // chips, the first 40 entries would reach only port 1019; counted properly, the chips run from
    // 1000 to 1039.
    for (quint16 port = 1000; port < 1060; ++port) {
        ports.append(tcpEntry(port, 5));
        ports.append(tcpEntry(1000, 5));  // repeats do not use up places
    }
    const QStringList chips = portChips(ports);
    // Fatal on purpose: the accesses below need a list that is not empty.
    ASSERT_EQ(chips.size(), 40);
    EXPECT_EQ(chips.first(), "TCP 1000");
    EXPECT_EQ(chips.at(1), "TCP 1001");
    EXPECT_EQ(chips.last(), "TCP 1039");
}

namespace {

// An entry changed by `change`, for the fields the builders do not cover.
PortEntryPtr with(const EntryBuilder& builder, const std::function<void(PortEntry&)>& change)
{
    // Works on a copy, so the builder stays as it was. The change has to happen before the entry
    // is wrapped, because the shared pointer gives out a const entry.
    PortEntry entry = builder.entry;
    change(entry);
    return std::make_shared<const PortEntry>(std::move(entry));
}

QString loneSurrogate(char16_t unit)
{
    // Half of a surrogate pair is not a valid character, so C++ does not accept it as an escape in
    // a string literal; it has to be built from the code unit.
    return QString(QChar(unit));
}

}  // namespace

TEST(DetailsFields, PathThatCannotBeHandedOnIsMarkedAndNotRevealed)
{
    // A path can be revealed only if it exists, is decodable and its file is not deleted. A
    // control character alone does not prevent that: it is spelled out in the text, but the path
    // itself is still usable. When both notes apply, the encoding comes before the deletion.
    const struct {
        const char* what;
        std::optional<QString> path;
        bool deleted;
        QString shown;
        QString note;
        bool canReveal;
        QString summaryLine;
    } cases[] = {
        {"ordinary", u"/usr/sbin/sshd"_s, false, u"/usr/sbin/sshd"_s, QString(), true, u"Путь: /usr/sbin/sshd"_s},
        {"deleted", u"/opt/app/server"_s, true, u"/opt/app/server"_s, u"(файл удалён)"_s, false,
         u"Путь: /opt/app/server (файл удалён)"_s},
        {"undecodable byte", u"/tmp/caf"_s + loneSurrogate(0xDCE9), false, u"/tmp/caf⟨U+DCE9⟩"_s,
         u"(путь в нечитаемой кодировке)"_s, false, u"Путь: /tmp/caf⟨U+DCE9⟩ (путь в нечитаемой кодировке)"_s},
        {"undecodable and deleted", u"/x"_s + loneSurrogate(0xDC80), true, u"/x⟨U+DC80⟩"_s,
         u"(путь в нечитаемой кодировке) (файл удалён)"_s, false,
         u"Путь: /x⟨U+DC80⟩ (путь в нечитаемой кодировке) (файл удалён)"_s},
        {"control characters are spelled out, not hidden", u"/tmp/a\u202Egpj.exe"_s, false,
         u"/tmp/a⟨U+202E⟩gpj.exe"_s, QString(), true, u"Путь: /tmp/a⟨U+202E⟩gpj.exe"_s},
        {"none", std::nullopt, false, u"Недоступен (нужны права администратора)"_s, QString(), false,
         u"Путь: \u2014"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PortEntryPtr entry = with(tcpEntry(80).process("app", c.path),
                                        [&](PortEntry& e) { e.imageDeleted = c.deleted; });
        EXPECT_EQ(pathText(*entry), c.shown);
        EXPECT_EQ(pathNote(*entry), c.note);
        EXPECT_EQ(canRevealPath(*entry), c.canReveal);
        // The summary joins path and note with a space on one line. For a missing path it has the
        // dash, not the longer explanation that pathText gives.
        EXPECT_EQ(summaryText(*entry).split(u'\n').at(6), c.summaryLine);
    }
}

TEST(SummaryText, SystemTextsAreSpelledOutAndKeepTheLines)
{
    // A line feed in a name must not start a line of its own, and an override
    // must not turn the name around.
    const PortEntryPtr entry = tcpEntry(80, 9)
                                   .process(u"\u202Etxt.exe"_s, u"/srv/a\nПуть: /bin/fake"_s)
                                   .services({u"web\u200B"_s, u"db"_s});
    // Left raw, the line feed in the path would yield ten pieces instead of nine and push the
    // services from index 7 to 8, behind a forged path line.
    const QStringList lines = summaryText(*entry).split(u'\n');
    ASSERT_EQ(lines.size(), 9);  // eight lines and the empty rest after the last line feed
    EXPECT_EQ(lines.at(5), u"Процесс: ⟨U+202E⟩txt.exe"_s);
    EXPECT_EQ(lines.at(6), u"Путь: /srv/a⟨U+000A⟩Путь: /bin/fake"_s);
    EXPECT_EQ(lines.at(7), u"Службы: web⟨U+200B⟩, db"_s);
}

TEST(ProcessFacts, WhatWasReadOrUnavailable)
{
    const PortEntryPtr read = with(tcpEntry(8000, 4242), [](PortEntry& e) {
        e.commandLine = u"python3 manage.py runserver \"0.0.0.0:8000\""_s;
        e.user = u"anna"_s;
        e.parentPid = 4100;
        e.parentName = u"bash"_s;
    });
    // The command line is shown as it was read, with its quotation marks.
    EXPECT_EQ(commandLineText(*read), u"python3 manage.py runserver \"0.0.0.0:8000\""_s);
    EXPECT_EQ(userText(*read), u"anna"_s);
    EXPECT_EQ(parentText(*read, HostSystem::linuxOs), u"bash (PID 4100)"_s);
    EXPECT_EQ(parentText(*read, HostSystem::windows), u"bash (PID 4100)"_s);

    // None of the process fields is set, and each function answers with the same word for it.
    const PortEntryPtr unread = tcpEntry(8000, 4242);
    EXPECT_EQ(commandLineText(*unread), u"Недоступно"_s);
    EXPECT_EQ(userText(*unread), u"Недоступно"_s);
    EXPECT_EQ(parentText(*unread), u"Недоступно"_s);
    EXPECT_EQ(startedText(std::nullopt), u"Недоступно"_s);
    // A zero start time counts as not read, not as the beginning of the clock.
    EXPECT_EQ(startedText(0), u"Недоступно"_s);

    const PortEntryPtr odd = with(tcpEntry(8000, 4242), [](PortEntry& e) {
        e.commandLine = QString();         // a kernel thread's
        e.user = u"DOMAIN\\Анна\u202E"_s;  // names come from other users
        e.parentPid = 4100;                // listed no more
    });
    // A value that is present but null reads the same as one that was never set.
    EXPECT_EQ(commandLineText(*odd), u"Недоступно"_s);
    EXPECT_EQ(userText(*odd), u"DOMAIN\\Анна⟨U+202E⟩"_s);
    // Without a name the PID stands alone, with no brackets.
    EXPECT_EQ(parentText(*odd), u"PID 4100"_s);
}

TEST(ProcessFacts, AParentOfPidZeroIsTheKernelOnLinuxOnly)
{
    // Zero here is a parent PID that was read, so neither system may answer with the word for
    // unavailable.
    const PortEntryPtr init = with(tcpEntry(22, 1), [](PortEntry& e) { e.parentPid = 0; });
    EXPECT_EQ(parentText(*init, HostSystem::linuxOs), u"Нет (запущен ядром)"_s);
    EXPECT_EQ(parentText(*init, HostSystem::windows), u"PID 0"_s);
}

TEST(ProcessFacts, StartTimeInTheGivenZone)
{
    // 2024-03-05 07:08:09.5 UTC in FILETIME ticks.
    const quint64 ticks = 133540960890000000ull + 5'000'000ull;
    // A tick is 100 nanoseconds, so the added 5,000,000 are half a second, which the text drops
    // instead of rounding up. Zone offsets are in seconds; ten hours west of UTC, 07:08 becomes
    // 21:08 of the day before, which shows that the date is converted too.
    const struct {
        QTimeZone zone;
        QString shown;
    } cases[] = {
        {QTimeZone::utc(), u"05.03.2024 07:08:09"_s},
        {QTimeZone(3 * 3600), u"05.03.2024 10:08:09"_s},
        {QTimeZone(-10 * 3600), u"04.03.2024 21:08:09"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startedText(ticks, c.zone), c.shown) << c.zone.id().toStdString();
    // The first tick of the FILETIME clock, long before the Unix one.
    EXPECT_EQ(startedText(1, QTimeZone::utc()), u"01.01.1601 00:00:00"_s);
}

TEST(HostTexts, WindowsKeepsItsWordsLinuxSaysWhatIsTrueThere)
{
    EXPECT_EQ(revealLabel(HostSystem::windows), u"Показать файл в проводнике"_s);
    EXPECT_EQ(revealLabel(HostSystem::linuxOs), u"Показать файл в файловом менеджере"_s);
    // Explorer's failure is not reported; a missing file manager is.
    EXPECT_TRUE(revealFailedText(HostSystem::windows).isEmpty());
    EXPECT_EQ(revealFailedText(HostSystem::linuxOs), u"Не удалось открыть файловый менеджер"_s);
    // PID 0 is a real owner on Windows, while on Linux it means that no owner was visible.
    EXPECT_TRUE(ownerKnown(0, HostSystem::windows));
    EXPECT_FALSE(ownerKnown(0, HostSystem::linuxOs));
    EXPECT_TRUE(ownerKnown(1, HostSystem::linuxOs));
}

TEST(Presence, SocketByItsIdentityProcessByPidAndStartTime)
{
    const PortEntryPtr listener = tcpEntry(8000, 500).startTime(1000);
    const PortEntryPtr connection =
        tcpEntry(8000, 500).tcp(TcpState::established).remote("127.0.0.1", 41000).startTime(1000);
    using Processes = QHash<quint32, std::optional<quint64>>;
    // Maps each listed PID to its start time; the value is empty when the process is listed but
    // its start time could not be read.
    const Processes alive{{500, 1000}, {1, 10}};
    // A process is reported gone only on firm evidence: its PID is absent from a list that has
    // entries, or both start times are known and differ, as with 1000 against 2000, where the PID
    // was reused. In every doubtful case the answer is just that the socket closed. A socket
    // matches by its addresses and not by its state.
    const struct {
        const char* what;
        PortEntryPtr selected;
        PortEntryList processPorts;
        Processes processes;
        HostSystem system;
        Presence presence;
    } cases[] = {
        {"the same socket, a new record", connection, {std::make_shared<const PortEntry>(*connection)}, alive, HostSystem::linuxOs,
         Presence::present},
        {"state changed, same socket", connection,
         {tcpEntry(8000, 500).tcp(TcpState::closeWait).remote("127.0.0.1", 41000)}, alive, HostSystem::linuxOs,
         Presence::present},
        {"only its listener is left", connection, {listener}, alive, HostSystem::linuxOs, Presence::socketClosed},
        {"another remote port", connection, {tcpEntry(8000, 500).tcp(TcpState::established).remote("127.0.0.1", 41001)},
         alive, HostSystem::linuxOs, Presence::socketClosed},
        {"pid not listed", listener, {}, Processes{{1, 10}}, HostSystem::windows, Presence::processGone},
        {"pid given to a later process", listener, {}, Processes{{500, 2000}}, HostSystem::windows,
         Presence::processGone},
        {"listed start time unread", listener, {}, Processes{{500, std::nullopt}}, HostSystem::windows,
         Presence::socketClosed},
        {"own start time unread", tcpEntry(8000, 500).build(), {}, Processes{{500, 2000}}, HostSystem::windows,
         Presence::socketClosed},
        {"a scan that listed no processes tells nothing", listener, {}, Processes{}, HostSystem::windows,
         Presence::socketClosed},
        {"no visible owner on Linux: no process to end", tcpEntry(8000, 0).build(), {}, alive, HostSystem::linuxOs,
         Presence::socketClosed},
        {"the idle process on Windows is a process", tcpEntry(8000, 0).build(), {}, alive, HostSystem::windows,
         Presence::processGone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The casts let a failure print plain numbers for the enumerators.
        EXPECT_EQ(int(presenceOf(*c.selected, c.processPorts, c.processes, c.system)), int(c.presence));
    }
    EXPECT_EQ(presenceMark(Presence::present), QString());
    EXPECT_EQ(presenceMark(Presence::socketClosed), u"Сокет закрыт"_s);
    EXPECT_EQ(presenceMark(Presence::processGone), u"Процесс завершён"_s);
}

// The panel gives a count exactly beside its short form, a rate as the table
// does, and the process's totals over its counted connections only.
TEST(TrafficDetails, ExactCountsAndTheProcessTotals)
{
    const Traffic busy{.known = TrafficKnown::counted, .received = 1000000, .sent = 512, .rate = 1536.0};
    // 1,000,000 / 1024 is 976.56, shown rounded as 977, and the exact count follows in brackets
    // with its digits grouped by no-break spaces.
    EXPECT_EQ(trafficFieldText(busy, TrafficFigure::received), u"977\u00A0КБ (1\u00A0000\u00A0000\u00A0Б)"_s);
    // Below 1024 the short form is already exact, so nothing is repeated in brackets.
    EXPECT_EQ(trafficFieldText(busy, TrafficFigure::sent), u"512\u00A0Б"_s);
    // 1536 / 1024 is 1.5, written with a decimal comma.
    EXPECT_EQ(trafficFieldText(busy, TrafficFigure::rate), u"1,5\u00A0КБ/с"_s);
    // Missing data is put into words, but a default Traffic gives an empty text.
    EXPECT_EQ(trafficFieldText(Traffic{.known = TrafficKnown::noData}, TrafficFigure::received), u"нет данных"_s);
    EXPECT_TRUE(trafficFieldText(Traffic{}, TrafficFigure::received).isEmpty());

    Traffic trailed = busy;
    trailed.trail = std::make_shared<const RateTrail>(RateTrail{0.0f, 10.5f, 1536.0f});
    // These values are exact in float, so widening them to qreal loses nothing and plain equality
    // holds.
    EXPECT_EQ(rateTrailPoints(trailed), (QList<qreal>{0.0, 10.5, 1536.0}));
    EXPECT_TRUE(rateTrailPoints(busy).isEmpty());

    // The first case adds up to 2048 + 1024 = 3072 bytes received and 100 + 924 = 1024 sent; the
    // UDP entry has no counts and is left out of the number of connections. A connection counted
    // at zero bytes still counts as one, and with nothing counted the text is empty.
    const struct {
        PortEntryList ports;
        QString text;
    } cases[] = {
        {{tcpEntry(1).traffic(2048, 100), tcpEntry(2).traffic(1024, 924), udpEntry(3)},
         u"получено 3,0\u00A0КБ, отправлено 1,0\u00A0КБ — 2 соединения"_s},
        {{tcpEntry(1).traffic(0, 0)}, u"получено 0\u00A0Б, отправлено 0\u00A0Б — 1 соединение"_s},
        {{udpEntry(3), tcpEntry(4).trafficUnknown(TrafficKnown::needsElevation)}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processTrafficText(c.ports), c.text);

    // Eleven ends in 1 but takes the Russian genitive plural, so a rule that looks at the last
    // digit alone would get it wrong.
    PortEntryList many;
    for (int i = 0; i < 11; ++i)
        many.append(tcpEntry(quint16(i + 1)).traffic(1, 1));
    EXPECT_TRUE(processTrafficText(many).endsWith(u"11 соединений"_s));
}
