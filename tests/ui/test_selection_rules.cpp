// SPDX-License-Identifier: MIT
// The rules and texts of the actions on the selected socket, as functions:
// what each copy puts on the clipboard, when a process may be ended, and why
// an action is not offered.
#include <gtest/gtest.h>

#include <functional>

#include "details_panel/details_text.h"
#include "fake_scanner.h"
#include "qstring_printer.h"
#include "selection/selection_copy.h"
#include "selection/selection_rules.h"

using namespace tavrel;
using namespace tavrel::test;
using namespace Qt::StringLiterals;

namespace {

PortEntryPtr with(const EntryBuilder& builder, const std::function<void(PortEntry&)>& change)
{
    PortEntry entry = builder.entry;
    change(entry);
    return std::make_shared<const PortEntry>(std::move(entry));
}

}  // namespace

TEST(CopyText, EachKindOfCopy)
{
    const PortEntryPtr connection = tcpEntry(5000, 1234)
                                        .tcp(TcpState::established)
                                        .remote("10.0.0.2", 443)
                                        .process("web.exe", u"C:\\Apps\\web.exe"_s)
                                        .services({"Svc", "Other"});
    const PortEntryPtr listener = tcpEntry(80, 77).process("srv");
    const PortEntryPtr v6 = udpEntry(53, 9).v6().local("::1", 53).process("dns", u""_s);
    // A name that reads backwards and a path with a tab: the row is copied as
    // the table shows it, with the hidden characters spelled out; the path
    // is copied as it is, so that it names the file.
    const PortEntryPtr disguised = tcpEntry(7, 8).process(u"\u202Etxt.exe"_s, u"C:\\a\tb.exe"_s);
    // Bytes of a name that did not decode are kept as a lone surrogate: no file name.
    const PortEntryPtr undecoded = tcpEntry(9, 10).process("x", u"/opt/x"_s + QChar(0xDC80));

    const struct {
        const char* name;
        PortEntryPtr entry;
        CopyKind what;
        std::optional<QString> text;
    } cases[] = {
        {"local", connection, CopyKind::localAddress, u"127.0.0.1:5000"_s},
        {"local v6", v6, CopyKind::localAddress, u"[::1]:53"_s},
        {"remote", connection, CopyKind::remoteAddress, u"10.0.0.2:443"_s},
        // What the table shows: a listener's remote end as the system gives it.
        {"listener's remote end", listener, CopyKind::remoteAddress, u"0.0.0.0:0"_s},
        {"no remote end", v6, CopyKind::remoteAddress, std::nullopt},
        {"pid", connection, CopyKind::pid, u"1234"_s},
        {"path", connection, CopyKind::path, u"C:\\Apps\\web.exe"_s},
        {"no path", listener, CopyKind::path, std::nullopt},
        {"empty path", v6, CopyKind::path, std::nullopt},
        {"row", connection, CopyKind::row,
         u"TCP\t5000\t127.0.0.1\t10.0.0.2:443\tESTABLISHED\t1234\tweb.exe (Svc, Other)"_s},
        {"row of a listener", listener, CopyKind::row, u"TCP\t80\t127.0.0.1\t0.0.0.0:0\tLISTENING\t77\tsrv"_s},
        {"row, hidden characters", disguised, CopyKind::row,
         u"TCP\t7\t127.0.0.1\t0.0.0.0:0\tLISTENING\t8\t⟨U+202E⟩txt.exe"_s},
        {"row of a UDP socket", v6, CopyKind::row, u"UDPv6\t53\t::1\t—\t—\t9\tdns"_s},
        {"path, hidden characters", disguised, CopyKind::path, u"C:\\a\tb.exe"_s},
        {"path that did not decode", undecoded, CopyKind::path, std::nullopt},
        {"summary", listener, CopyKind::summary, summaryText(*listener)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copyText(*c.entry, c.what), c.text);
    }
}

// One rule for the row menu, the panel and the Delete key: not the system's
// processes, not an owner that cannot be seen, not a process the last scan
// says has gone (another start time under the pid, or the pid missing).
TEST(TerminateRule, SystemOwnerUnknownAndGoneProcessesAreNotEnded)
{
    const struct {
        quint32 pid;
        Presence presence;
        HostSystem system;
        bool canTerminate;
    } cases[] = {
        {1234, Presence::present, HostSystem::windows, true},
        {1234, Presence::socketClosed, HostSystem::linuxOs, true},
        {1234, Presence::processGone, HostSystem::linuxOs, false},
        {4, Presence::present, HostSystem::windows, false},
        {0, Presence::present, HostSystem::windows, false},
        {0, Presence::present, HostSystem::linuxOs, false},
        {5, Presence::present, HostSystem::linuxOs, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canTerminate(c.pid, c.presence, c.system), c.canTerminate) << c.pid << " " << int(c.presence);

    // The row menu's former cases, through the scan's presence.
    const PortEntryPtr started = tcpEntry(80, 1234).startTime(500);
    const PortEntryPtr later = tcpEntry(81, 1234).startTime(900);
    const QHash<quint32, std::optional<quint64>> laterProcess{{1234, 900}};
    EXPECT_TRUE(canTerminate(1234, presenceOf(*started, {started}, {{1234, 500}})));
    EXPECT_FALSE(canTerminate(1234, presenceOf(*started, {later}, laterProcess)));
    EXPECT_FALSE(canTerminate(1234, presenceOf(*started, {}, {{7, 1}})));
}

TEST(ActionHints, WhyAnActionIsNotOffered)
{
    // Each answer of closeBlock (services/connection_close) has its reason.
    const struct {
        CloseBlock block;
        QString hint;
    } cases[] = {
        {CloseBlock::none, u"Сбросить это соединение, не завершая процесс"_s},
        {CloseBlock::gone, u"Этого соединения уже нет"_s},
        {CloseBlock::ipV6OnWindows, u"Windows умеет разрывать только соединения IPv4"_s},
        {CloseBlock::notAConnection, u"Разорвать можно только TCP-соединение с удалённой стороной"_s},
        {CloseBlock::noSocketName, u"Сокеты прочитаны из /proc/net, где соединение не указать точно: "
                                   u"разрыв мог бы задеть другой сокет с теми же адресами"_s},
        {CloseBlock::notElevated, u"Разрывать соединения можно только с правами root"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(closeConnectionHint(c.block), c.hint) << int(c.block);

    EXPECT_EQ(terminateBlockedHint(900, Presence::processGone), u"Процесса больше нет"_s);
    EXPECT_EQ(terminateBlockedHint(900, Presence::socketClosed), QString());
    EXPECT_EQ(terminateBlockedHint(0, Presence::present, HostSystem::linuxOs), u"Владелец сокета не виден"_s);
    EXPECT_EQ(terminateBlockedHint(4, Presence::present, HostSystem::windows), QString());

    const PortEntryPtr deleted = with(tcpEntry(80).process("app", u"/opt/app"_s),
                                      [](PortEntry& e) { e.imageDeleted = true; });
    EXPECT_EQ(revealBlockedHint(*deleted, Presence::present), u"Файл программы удалён"_s);
    EXPECT_EQ(revealBlockedHint(*deleted, Presence::processGone), u"Процесса больше нет"_s);
    EXPECT_EQ(revealBlockedHint(*tcpEntry(80).process("app", u"/opt/app"_s).build(), Presence::present), QString());
}
