// SPDX-License-Identifier: MIT
// What the Selection says can be done to the selected socket, and why not;
// the copies and reveal it runs.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <functional>

#include "controller_fixture.h"
#include "details_panel/details_text.h"
#include "models/host_system.h"
#include "recording_launcher.h"
#include "selection/selection.h"
#include "selection/selection_copy.h"
#include "selection/selection_rules.h"

using namespace tavrel;
using namespace tavrel::test;
using namespace Qt::StringLiterals;

namespace {

class SelectionRulesTest : public ::testing::Test {
protected:
    void SetUp() override { selection.setController(fixture.controller.get()); }

    void selectFirstWithPort(quint16 port)
    {
        for (const PortEntryPtr& entry : fixture.controller->visibleEntries()) {
            if (entry->localPort == port) {
                fixture.controller->select(entry);
                return;
            }
        }
        FAIL() << "no entry with port " << port;
    }

    ControllerFixture fixture;
    Selection selection;
};

PortEntryPtr with(const EntryBuilder& builder, const std::function<void(PortEntry&)>& change)
{
    PortEntry entry = builder.entry;
    change(entry);
    return std::make_shared<const PortEntry>(std::move(entry));
}

ScanResult scanOf(PortEntryList entries, QHash<quint32, std::optional<quint64>> processes)
{
    ScanResult result;
    result.entries = std::move(entries);
    result.processes = std::move(processes);
    return result;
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

TEST_F(SelectionRulesTest, CopiesTheSelectionAndFollowsIt)
{
    const PortEntryPtr withPath = tcpEntry(80, 501).process("web", u"/usr/bin/web"_s);
    const PortEntryPtr withoutPath = tcpEntry(81, 502).process("other");
    fixture.scan({withPath, withoutPath});
    QSignalSpy notices(&selection, &Selection::notificationRequested);

    // Nothing selected: nothing to copy.
    EXPECT_FALSE(selection.hasEntry());
    EXPECT_FALSE(selection.copy(Selection::CopyPid));

    fixture.controller->select(withPath);
    EXPECT_TRUE(selection.canCopyPath());
    EXPECT_EQ(selection.pid(), 501);
    EXPECT_EQ(selection.processName(), u"web"_s);
    ASSERT_TRUE(selection.copy(Selection::CopyPath));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/usr/bin/web"_s);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), u"Сведения скопированы в буфер обмена"_s);

    fixture.controller->select(withoutPath);
    EXPECT_FALSE(selection.canCopyPath());
    EXPECT_FALSE(selection.copy(Selection::CopyPath));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/usr/bin/web"_s);
    EXPECT_TRUE(selection.copy(Selection::CopyPid));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"502"_s);
    // A number that names no copy does nothing.
    EXPECT_FALSE(selection.copy(99));
    EXPECT_EQ(notices.count(), 2);

    // "Только этот процесс" limits the list to the selected process.
    selection.showOnlyItsProcess();
    EXPECT_EQ(fixture.controller->processFilterPid(), 502);
    EXPECT_EQ(fixture.controller->processFilterName(), u"other"_s);
}

// The menu's close item: shown for a TCP connection, enabled by closeBlock
// with the scan's rights and the selection's presence.
TEST(SelectionCloseRule, CloseItemFollowsTheRightsOfTheScan)
{
    const bool linuxHost = buildHostSystem() == HostSystem::linuxOs;
    const PortEntryPtr connection = tcpEntry(5000, 501).tcp(TcpState::established).remote("10.0.0.2", 443).cookie(7);
    const PortEntryPtr listener = tcpEntry(80, 501).cookie(8);
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        ControllerFixture fixture;
        ScanResult result;
        result.entries = {connection, listener};
        result.elevated = elevated;
        fixture.scanResult(result);
        Selection selection;
        selection.setController(fixture.controller.get());

        fixture.controller->select(connection);
        EXPECT_TRUE(selection.offersCloseConnection());
        EXPECT_EQ(selection.canCloseConnection(), elevated || !linuxHost);
        fixture.controller->select(listener);
        EXPECT_FALSE(selection.offersCloseConnection());
        EXPECT_FALSE(selection.canCloseConnection());
    }
}

TEST_F(SelectionRulesTest, ASocketThatClosedLeavesItsProcessToEndAProcessThatEndedDoesNot)
{
    const PortEntryPtr server = tcpEntry(8080, 4321).process("server", u"/opt/server"_s).startTime(7000);
    const PortEntryPtr other = tcpEntry(22, 1).process("sshd", u"/usr/sbin/sshd"_s).startTime(10);
    fixture.scanResult(scanOf({server, other}, {{4321, 7000}, {1, 10}}));
    fixture.controller->select(fixture.controller->portsOfPid(4321).first());
    EXPECT_TRUE(selection.canTerminate());
    EXPECT_TRUE(selection.canReveal());

    // The socket is gone, its process is still there.
    fixture.scanResult(scanOf({rescanned(other)}, {{4321, 7000}, {1, 10}}));
    EXPECT_TRUE(selection.canTerminate());
    EXPECT_TRUE(selection.canReveal());

    // The pid now names a process started later: not the one shown.
    fixture.scanResult(scanOf({rescanned(other)}, {{4321, 9000}, {1, 10}}));
    EXPECT_FALSE(selection.canTerminate());
    EXPECT_FALSE(selection.canReveal());
    EXPECT_EQ(selection.terminateHint(), u"Процесса больше нет"_s);
    EXPECT_FALSE(selection.requestTerminate());
    EXPECT_EQ(selection.pendingAction(), Selection::NoAction);

    // Nothing is asked of the system for a process that is gone.
    auto launcher = std::make_shared<RecordingLauncher>();
    selection.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::explorer));
    selection.reveal();
    EXPECT_TRUE(launcher->starts.isEmpty());

    // The pid missing altogether reads the same; the socket back allows it again.
    fixture.scanResult(scanOf({rescanned(other)}, {{1, 10}}));
    EXPECT_FALSE(selection.canTerminate());
    fixture.scanResult(scanOf({rescanned(server), rescanned(other)}, {{4321, 7000}, {1, 10}}));
    EXPECT_TRUE(selection.canTerminate());
}

TEST_F(SelectionRulesTest, PidZeroIsNoProcessOnLinux)
{
    PortEntryList sockets;
    for (quint16 port = 40000; port < 40005; ++port)
        sockets.append(tcpEntry(port, 0).tcp(TcpState::timeWait).remote("10.0.0.9", 443).process(u"Владелец неизвестен"_s));
    fixture.scan(sockets);
    selectFirstWithPort(40000);

    selection.setHostSystem(HostSystem::linuxOs);
    EXPECT_FALSE(selection.canTerminate());
    EXPECT_EQ(selection.terminateHint(), u"Владелец сокета не виден"_s);
    EXPECT_EQ(selection.revealLabel(), u"Показать файл в файловом менеджере"_s);

    selection.setHostSystem(HostSystem::windows);
    EXPECT_FALSE(selection.canTerminate());
    EXPECT_EQ(selection.revealLabel(), u"Показать файл в проводнике"_s);
}

TEST_F(SelectionRulesTest, TerminateOnlyAboveSystemPids)
{
    fixture.scan({tcpEntry(1, 0), tcpEntry(2, 4), tcpEntry(3, 5), tcpEntry(4, 8)});
    const struct {
        quint16 port;
        bool canTerminate;
    } cases[] = {{1, false}, {2, false}, {3, true}, {4, true}};
    for (const auto& c : cases) {
        selectFirstWithPort(c.port);
        EXPECT_EQ(selection.canTerminate(), c.canTerminate) << c.port;
    }
}

TEST_F(SelectionRulesTest, CopyPutsTheSummaryOnTheClipboard)
{
    QSignalSpy copied(&selection, &Selection::notificationRequested);
    EXPECT_FALSE(selection.copy(Selection::CopySummary));  // nothing selected
    EXPECT_EQ(copied.count(), 0);

    fixture.scan({udpEntry(5353, 812).process("mdns.exe")});
    selectFirstWithPort(5353);
    ASSERT_TRUE(selection.copy(Selection::CopySummary));
    EXPECT_EQ(copied.count(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Протокол: UDP\nЛокальный адрес: 0.0.0.0:5353\nУдалённый адрес: \u2014\nСостояние: \u2014\n"
              "PID: 812\nПроцесс: mdns.exe\nПуть: \u2014\n");
}

TEST_F(SelectionRulesTest, RevealHandsTheExactPathToTheLauncher)
{
    const QString paths[] = {
        QStringLiteral("C:\\Program Files\\My \"Quoted\" App\\app.exe"),
        QStringLiteral("C:\\Программы\\Сервер портов\\сервер.exe"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        auto launcher = std::make_shared<RecordingLauncher>();
        selection.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::explorer));
        fixture.scan({tcpEntry(80, 7).process("app.exe", path)});
        selectFirstWithPort(80);
        selection.reveal();
        ASSERT_EQ(launcher->starts.size(), 1);
        EXPECT_EQ(launcher->starts[0].program, "explorer.exe");
        EXPECT_EQ(launcher->starts[0].arguments, (QStringList{"/select,", path}));
    }
}

TEST_F(SelectionRulesTest, RevealWithoutPathStartsNothing)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    selection.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::freedesktop));
    fixture.scan({tcpEntry(80, 7).process("app.exe")});
    selectFirstWithPort(80);
    selection.reveal();
    EXPECT_TRUE(launcher->starts.isEmpty());
    EXPECT_TRUE(launcher->shownUris.isEmpty());
}

TEST_F(SelectionRulesTest, CloseConnectionWhileTheConnectionIsThere)
{
    ScanResult result;
    result.elevated = true;
    result.entries = {
        tcpEntry(5001, 7).tcp(TcpState::established).remote("10.0.0.2", 443).cookie(11),
        tcpEntry(5002, 7).tcp(TcpState::established).v6().local("::1", 5002).remote("::1", 443).cookie(12),
        tcpEntry(5003, 7).cookie(13),
    };
    fixture.scanResult(result);
    // Windows' call takes IPv4 rows only; Linux closes either family by cookie.
    selection.setHostSystem(HostSystem::windows);
    selectFirstWithPort(5002);
    EXPECT_FALSE(selection.canCloseConnection());
    EXPECT_EQ(selection.closeConnectionHint(), u"Windows умеет разрывать только соединения IPv4"_s);
    selection.setHostSystem(HostSystem::linuxOs);
    EXPECT_TRUE(selection.canCloseConnection());

    selectFirstWithPort(5001);
    EXPECT_TRUE(selection.canCloseConnection());
    // A connection that has gone cannot be closed again.
    fixture.scan({tcpEntry(5003, 7)});
    EXPECT_FALSE(selection.canCloseConnection());
    EXPECT_EQ(selection.closeConnectionHint(), u"Этого соединения уже нет"_s);
}

TEST_F(SelectionRulesTest, CloseConnectionOnLinuxTakesRootAndTheSocketsCookie)
{
    selection.setHostSystem(HostSystem::linuxOs);
    const PortEntryPtr named = tcpEntry(5001, 7).tcp(TcpState::established).remote("10.0.0.2", 443).cookie(11);
    const PortEntryPtr unnamed = tcpEntry(5002, 7).tcp(TcpState::established).remote("10.0.0.2", 443);
    ScanResult result;
    result.entries = {named, unnamed};
    fixture.scanResult(result);  // not elevated
    selectFirstWithPort(5001);
    EXPECT_FALSE(selection.canCloseConnection());
    EXPECT_EQ(selection.closeConnectionHint(), u"Разрывать соединения можно только с правами root"_s);

    result.elevated = true;
    fixture.scanResult(result);
    EXPECT_TRUE(selection.canCloseConnection());
    selectFirstWithPort(5002);
    EXPECT_FALSE(selection.canCloseConnection());
    EXPECT_TRUE(selection.closeConnectionHint().startsWith(u"Сокеты прочитаны из /proc/net"_s));
}

TEST_F(SelectionRulesTest, ARevealThatNoFileManagerTookIsReportedOnLinux)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    selection.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::freedesktop));
    selection.setHostSystem(HostSystem::linuxOs);
    fixture.scan({tcpEntry(80, 7).process("app", u"/opt/app/app"_s)});
    selectFirstWithPort(80);
    QSignalSpy notes(&selection, &Selection::notificationRequested);

    selection.reveal();
    launcher->answer(false);
    launcher->finishRuns(false);
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toString(), u"Не удалось открыть файловый менеджер"_s);

    selection.reveal();
    launcher->answer(true);
    EXPECT_EQ(notes.count(), 1);
}

TEST_F(SelectionRulesTest, ExplorerThatDidNotStartIsNotReportedOnWindows)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    launcher->startsSucceed = false;
    selection.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::explorer));
    selection.setHostSystem(HostSystem::windows);
    fixture.scan({tcpEntry(80, 7).process("app.exe", u"C:\\app.exe"_s)});
    selectFirstWithPort(80);
    QSignalSpy notes(&selection, &Selection::notificationRequested);
    selection.reveal();
    EXPECT_EQ(launcher->starts.size(), 1);
    EXPECT_EQ(notes.count(), 0);
}

TEST_F(SelectionRulesTest, DeletedOrUndecodableFileIsNotRevealed)
{
    const PortEntryPtr deleted = with(tcpEntry(80, 7).process("app", u"/opt/app"_s),
                                      [](PortEntry& e) { e.imageDeleted = true; });
    const PortEntryPtr undecodable = tcpEntry(81, 8).process("app", u"/opt/caf"_s + QChar(0xDCE9));
    fixture.scan({deleted, undecodable});
    for (quint16 port : {80, 81}) {
        auto launcher = std::make_shared<RecordingLauncher>();
        selection.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::freedesktop));
        selectFirstWithPort(port);
        EXPECT_FALSE(selection.canReveal()) << port;
        EXPECT_FALSE(selection.revealHint().isEmpty()) << port;
        selection.reveal();
        EXPECT_TRUE(launcher->shownUris.isEmpty()) << port;
        EXPECT_TRUE(launcher->starts.isEmpty()) << port;
    }
}
