// SPDX-License-Identifier: MIT
// What the Selection offers for the controller's selected socket as the scan
// changes, and the copies and reveal it runs.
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

using namespace tavrel;
using namespace tavrel::test;
using namespace Qt::StringLiterals;

namespace {

// The scans go through the fixture's controller, and the Selection attached to it is asked what it
// offers afterwards. The Selection is declared after the fixture, so it is destroyed while the
// controller still exists.
class SelectionRulesTest : public ::testing::Test {
protected:
    void SetUp() override { selection.setController(fixture.controller.get()); }

    void selectFirstWithPort(quint16 port)
    {
        // Searches the visible entries, so a row hidden by a filter is not found. If several
        // sockets share the port, the first in list order is taken.
        for (const PortEntryPtr& entry : fixture.controller->visibleEntries()) {
            if (entry->localPort == port) {
                fixture.controller->select(entry);
                return;
            }
        }
        // FAIL() returns from this helper only: the calling test is marked as failed but runs on
        // with whatever was selected before.
        FAIL() << "no entry with port " << port;
    }

    ControllerFixture fixture;
    Selection selection;
};

// Sets fields directly on a copy of the builder's entry, such as imageDeleted below. All changes
// must happen inside the callback, because the entry is const once it is shared.
PortEntryPtr with(const EntryBuilder& builder, const std::function<void(PortEntry&)>& change)
{
    PortEntry entry = builder.entry;
    change(entry);
    return std::make_shared<const PortEntry>(std::move(entry));
}

// Builds a scan whose process list is independent of its sockets, mapping each pid to its start
// time. That lets a test keep a process alive without a socket, or give its pid to another one.
// The rights stay at the default.
ScanResult scanOf(PortEntryList entries, QHash<quint32, std::optional<quint64>> processes)
{
    ScanResult result;
    result.entries = std::move(entries);
    result.processes = std::move(processes);
    return result;
}

}  // namespace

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
    // The refused copy must not touch the clipboard, so the path from the previous selection is
    // still there.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/usr/bin/web"_s);
    EXPECT_TRUE(selection.copy(Selection::CopyPid));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"502"_s);
    // A number that names no copy does nothing.
    EXPECT_FALSE(selection.copy(99));
    // Only the two copies that succeeded, the path and the pid, gave a notice. The three refused
    // ones, with nothing selected, no path and the number 99, gave none.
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
    // The Selection below is never told a host system, so the expectation follows the system of
    // the build.
    const bool linuxHost = buildHostSystem() == HostSystem::linuxOs;
    const PortEntryPtr connection = tcpEntry(5000, 501).tcp(TcpState::established).remote("10.0.0.2", 443).cookie(7);
    const PortEntryPtr listener = tcpEntry(80, 501).cookie(8);
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        // A new fixture for each round, so that neither the rights nor the selection of the first
        // scan carry over into the second.
        ControllerFixture fixture;
        ScanResult result;
        result.entries = {connection, listener};
        result.elevated = elevated;
        fixture.scanResult(result);
        Selection selection;
        selection.setController(fixture.controller.get());

        fixture.controller->select(connection);
        EXPECT_TRUE(selection.offersCloseConnection());
        // Offering and enabling are separate: the connection is offered in both rounds, but on
        // Linux the first round, without rights, leaves it disabled. Elsewhere it is enabled in
        // both.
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
    // The selected process is identified by the pair 4321 and 7000. The scans that follow leave
    // this selection in place and change only what the system reports around it.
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
    // The request applies the same rule as canTerminate() and does not rely on the caller having
    // checked it.
    EXPECT_FALSE(selection.requestTerminate());
    EXPECT_EQ(selection.pendingAction(), Selection::NoAction);

    // Nothing is asked of the system for a process that is gone.
    auto launcher = std::make_shared<RecordingLauncher>();
    // The launcher is shared with the test and records each start, so the check after reveal()
    // shows whether the system was asked at all.
    selection.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::explorer));
    selection.reveal();
    EXPECT_TRUE(launcher->starts.isEmpty());

    // The pid missing altogether reads the same; the socket back allows it again.
    fixture.scanResult(scanOf({rescanned(other)}, {{1, 10}}));
    EXPECT_FALSE(selection.canTerminate());
    // The matching start time returns together with the socket, so the refusal is not remembered
    // from the scans before.
    fixture.scanResult(scanOf({rescanned(server), rescanned(other)}, {{4321, 7000}, {1, 10}}));
    EXPECT_TRUE(selection.canTerminate());
}

TEST_F(SelectionRulesTest, PidZeroIsNoProcessOnLinux)
{
    PortEntryList sockets;
    // Five sockets share pid 0, as connections in TIME_WAIT have no owning process. They differ
    // only in their local port, which is what the helper selects by.
    for (quint16 port = 40000; port < 40005; ++port)
        sockets.append(tcpEntry(port, 0).tcp(TcpState::timeWait).remote("10.0.0.9", 443).process(u"Владелец неизвестен"_s));
    fixture.scan(sockets);
    selectFirstWithPort(40000);

    // The host is set by hand, so both sets of texts are checked on whichever system the test
    // runs.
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
    // The ports only serve to pick the rows. The pids lie around the limit: 0 and 4 are refused, 5
    // is the first one here that may be ended, and 8 is allowed as well.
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
    // A UDP socket has neither a remote end nor a state, and no path was given, so those three
    // fields show a dash instead of being left out. Every line ends with a line break, the last
    // one too.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Протокол: UDP\nЛокальный адрес: 0.0.0.0:5353\nУдалённый адрес: \u2014\nСостояние: \u2014\n"
              "PID: 812\nПроцесс: mdns.exe\nПуть: \u2014\n");
}

TEST_F(SelectionRulesTest, RevealHandsTheExactPathToTheLauncher)
{
    // Quotes, spaces and Cyrillic letters are what would be damaged if the path were escaped or
    // converted on its way to the launcher.
    const QString paths[] = {
        QStringLiteral("C:\\Program Files\\My \"Quoted\" App\\app.exe"),
        QStringLiteral("C:\\Программы\\Сервер портов\\сервер.exe"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Each path gets its own launcher, so the expected count of one start holds in the second
        // round as well.
        auto launcher = std::make_shared<RecordingLauncher>();
        selection.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::explorer));
        fixture.scan({tcpEntry(80, 7).process("app.exe", path)});
        selectFirstWithPort(80);
        selection.reveal();
        ASSERT_EQ(launcher->starts.size(), 1);
        EXPECT_EQ(launcher->starts[0].program, "explorer.exe");
        // The path is a separate argument and equals the original character for character; nothing
        // is quoted or joined to "/select,".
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
    // This style can show a file in two ways, by URI or by starting a program, so both records
    // have to be empty.
    EXPECT_TRUE(launcher->shownUris.isEmpty());
}

TEST_F(SelectionRulesTest, CloseConnectionWhileTheConnectionIsThere)
{
    ScanResult result;
    // With elevated rights set, the address family is the only thing that can block the close
    // under either host setting.
    result.elevated = true;
    result.entries = {
        tcpEntry(5001, 7).tcp(TcpState::established).remote("10.0.0.2", 443).cookie(11),
        tcpEntry(5002, 7).tcp(TcpState::established).v6().local("::1", 5002).remote("::1", 443).cookie(12),
        tcpEntry(5003, 7).cookie(13),
    };
    fixture.scanResult(result);
    // Windows' call takes IPv4 rows only; Linux closes either family by cookie.
    selection.setHostSystem(HostSystem::windows);
    // The IPv6 row stays selected while the host changes, so the same entry goes from refused to
    // allowed with no new scan.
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
    // The entry stays selected after its row has left the list, so the hint can still explain why
    // the action is off.
    EXPECT_EQ(selection.closeConnectionHint(), u"Этого соединения уже нет"_s);
}

TEST_F(SelectionRulesTest, CloseConnectionOnLinuxTakesRootAndTheSocketsCookie)
{
    selection.setHostSystem(HostSystem::linuxOs);
    const PortEntryPtr named = tcpEntry(5001, 7).tcp(TcpState::established).remote("10.0.0.2", 443).cookie(11);
    // Differs from the other connection in its port and in having no cookie, so a refusal under
    // root can only come from the missing cookie.
    const PortEntryPtr unnamed = tcpEntry(5002, 7).tcp(TcpState::established).remote("10.0.0.2", 443);
    ScanResult result;
    result.entries = {named, unnamed};
    fixture.scanResult(result);  // not elevated
    selectFirstWithPort(5001);
    EXPECT_FALSE(selection.canCloseConnection());
    EXPECT_EQ(selection.closeConnectionHint(), u"Разрывать соединения можно только с правами root"_s);

    // The same entries are scanned again and only the rights change. Port 5001 is not selected
    // anew: the answer for the existing selection has to follow the latest scan.
    result.elevated = true;
    fixture.scanResult(result);
    EXPECT_TRUE(selection.canCloseConnection());
    selectFirstWithPort(5002);
    EXPECT_FALSE(selection.canCloseConnection());
    // The hint now speaks of where the sockets were read from and no longer of root, since the
    // rights are there and the cookie is what is lacking.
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
    // The failure becomes final in two steps: first the request to show the file is turned down,
    // then the program run in its place fails too. Only one notification may come out of both.
    launcher->answer(false);
    launcher->finishRuns(false);
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.at(0).at(0).toString(), u"Не удалось открыть файловый менеджер"_s);

    selection.reveal();
    launcher->answer(true);
    // Still the single notice from the first attempt: a reveal that was accepted is silent.
    EXPECT_EQ(notes.count(), 1);
}

TEST_F(SelectionRulesTest, ExplorerThatDidNotStartIsNotReportedOnWindows)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    // The attempt is still recorded although it fails, so the count of one start below proves that
    // the reveal was tried and its failure kept quiet.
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
    // 0xDCE9 is a low surrogate with no partner, which no valid UTF-16 text contains. The path
    // therefore cannot be turned back into a real file name.
    const PortEntryPtr undecodable = tcpEntry(81, 8).process("app", u"/opt/caf"_s + QChar(0xDCE9));
    fixture.scan({deleted, undecodable});
    for (quint16 port : {80, 81}) {
        auto launcher = std::make_shared<RecordingLauncher>();
        selection.setRevealer(std::make_unique<FileRevealer>(launcher, FileRevealer::Style::freedesktop));
        selectFirstWithPort(port);
        EXPECT_FALSE(selection.canReveal()) << port;
        EXPECT_FALSE(selection.revealHint().isEmpty()) << port;
        // Called although canReveal() is false: reveal() must refuse by itself, so neither a URI
        // nor a program start reaches the launcher.
        selection.reveal();
        EXPECT_TRUE(launcher->shownUris.isEmpty()) << port;
        EXPECT_TRUE(launcher->starts.isEmpty()) << port;
    }
}
