// SPDX-License-Identifier: MIT
// The Selection's actions that need the user's word: a request holds the
// selected entry and asks; confirm runs exactly that action through the
// controller, cancel runs nothing; each outcome is one notification.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "fake_scanner.h"
#include "home_page/home_texts.h"
#include "models/host_system.h"
#include "selection/selection.h"
#include "state/ports_controller.h"

using namespace Qt::StringLiterals;

namespace tavrel {
namespace {

// As a standard vector: comparing two empty QLists hands memcmp a null
// pointer inside Qt's headers, which UBSan reports.
std::vector<qint64> pidsOf(const QList<qint64>& pids)
{
    return {pids.begin(), pids.end()};
}


using test::FakeScanner;
using test::tcpEntry;
using test::udpEntry;

// Lets queued continuations run; used only where nothing may happen.
void settle()
{
    // Ten rounds of 5 ms each run the event loop, so a continuation that queues another one gets
    // its turn as well. The price is at least 50 ms per call, and a positive result should be
    // awaited with waitFor() instead.
    for (int i = 0; i < 10; ++i)
        QTest::qWait(5);
}

// More than a JavaScript number holds exactly.
constexpr quint64 NginxStart = 133'000'000'000'000'123;

// Each test starts with one completed scan, an empty selection and a Selection attached to the
// controller. The fake's state is shared with the scanner the controller owns, so a test can read
// what was asked of the system and decide when, and with which outcome, each kill, close or scan
// is answered.
class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scanner = std::make_unique<FakeScanner>();
        // Taken before the scanner is moved into the controller: after the move the local pointer
        // is null, and the state is the test's only handle on the fake.
        fake = scanner->state();
        controller = std::make_unique<PortsController>(std::move(scanner));
        // Run as root, with the scan's socket cookies: what closing a
        // connection on Linux takes.
        ScanResult result;
        result.entries = sockets();
        result.elevated = true;
        ASSERT_TRUE(fake->completeScan(std::move(result)));
        // The tests index into allEntries() straight away, so the scan must have reached the
        // controller before SetUp ends.
        ASSERT_TRUE(test::waitFor([&] { return !controller->loading(); }));
        selection = std::make_unique<Selection>();
        selection->setController(controller.get());
        // Texts are kept in the order they were emitted, which lets tests with several actions in
        // flight tell the reports apart by index.
        QObject::connect(selection.get(), &Selection::notificationRequested,
                         [this](const QString& text) { notifications.append(text); });
    }

    // The tests address these rows by index, so the order is part of the contract: 0 is the nginx
    // socket with a start time, 1 an established IPv4 connection, 2 an established IPv6 one, 3 a
    // UDP socket. Rows 1 and 2 belong to the same pid, 812, and differ in cookie. A new row
    // belongs at the end.
    static PortEntryList sockets()
    {
        return {tcpEntry(80, 321).process(u"nginx"_s).startTime(NginxStart),
                tcpEntry(5432, 812).process(u"postgres"_s).tcp(TcpState::established).remote(u"127.0.0.1"_s, 51000)
                    .startTime(40).cookie(101),
                tcpEntry(5432, 812).v6().local(u"::1"_s, 5432).remote(u"::1"_s, 51001)
                    .tcp(TcpState::established).process(u"postgres"_s).startTime(40).cookie(102),
                udpEntry(53, 7).process(u"dns"_s)};
    }

    // Reads the controller's present list at each call, so after another scan the same index can
    // give a different entry. A test that needs the earlier one must keep the pointer.
    PortEntryPtr entryAt(int index) const { return controller->allEntries()[index]; }

    std::shared_ptr<FakeScanner::State> fake;
    std::unique_ptr<PortsController> controller;
    // Declared after the controller and so destroyed before it; the Selection is handed only a raw
    // pointer to the controller.
    std::unique_ptr<Selection> selection;
    QStringList notifications;
};

// --- the confirmation ----------------------------------------------------

TEST_F(SelectionTest, ARequestAsksWithTheTextsOfItsAction)
{
    QSignalSpy asked(selection.get(), &Selection::confirmationRequested);
    controller->select(entryAt(0));
    ASSERT_TRUE(selection->requestTerminate());
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(selection->pendingAction(), Selection::Terminate);
    EXPECT_EQ(selection->confirmTitle(), u"Завершить процесс?"_s);
    EXPECT_EQ(selection->confirmQuestion(), terminateQuestionText(u"nginx"_s, 321));
    EXPECT_EQ(selection->confirmLabel(), u"Завершить"_s);
    EXPECT_EQ(selection->confirmIcon(), u"warning_amber"_s);
    // The first question is withdrawn before the second request, so the count of 2 below stands
    // for one signal per accepted request, with no extra one from cancel().
    selection->cancel();

    controller->select(entryAt(1));
    ASSERT_TRUE(selection->requestCloseConnection());
    EXPECT_EQ(asked.count(), 2);
    EXPECT_EQ(selection->pendingAction(), Selection::CloseConnection);
    EXPECT_EQ(selection->confirmTitle(), closeConnectionTitle());
    EXPECT_EQ(selection->confirmQuestion(), closeConnectionQuestionText(*entryAt(1)));
    EXPECT_EQ(selection->confirmLabel(), u"Разорвать"_s);
    EXPECT_EQ(selection->confirmIcon(), u"link_off"_s);
}

// Each request, confirmed, runs its own action on the row asked about and
// nothing else; cancelled, runs nothing.
TEST_F(SelectionTest, ConfirmRunsExactlyTheRequestedActionCancelRunsNothing)
{
    // Each case names the request as a member pointer and lists everything the fake may have seen
    // afterwards. Both logs are checked in every case, so a confirmed close that also killed pid
    // 812 would fail on the empty killed list.
    const struct {
        const char* name;
        int row;
        bool (Selection::*request)();
        bool confirmed;
        QList<qint64> killed;
        int closed;
    } cases[] = {
        {"terminate, confirmed", 0, &Selection::requestTerminate, true, {321}, 0},
        {"terminate, cancelled", 0, &Selection::requestTerminate, false, {}, 0},
        {"close, confirmed", 1, &Selection::requestCloseConnection, true, {}, 1},
        {"close, cancelled", 1, &Selection::requestCloseConnection, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture and the fake's logs only grow, so calls from the case before
        // would be counted again.
        fake->killedPids.clear();
        fake->closedEntries.clear();
        controller->select(entryAt(c.row));
        // get() is needed because unique_ptr has no operator->* for calling through a member
        // pointer.
        ASSERT_TRUE((selection.get()->*c.request)());
        if (c.confirmed)
            selection->confirm();
        else
            selection->cancel();
        EXPECT_EQ(selection->pendingAction(), Selection::NoAction);
        EXPECT_EQ(pidsOf(fake->killedPids), pidsOf(c.killed));
        // Asserted, not merely expected, because first() below must not be called on an empty
        // list.
        ASSERT_EQ(fake->closedEntries.size(), c.closed);
        if (c.closed) {
            EXPECT_EQ(fake->closedEntries.first(), entryAt(c.row));
        }
        // A second answer runs nothing more.
        selection->confirm();
        EXPECT_EQ(pidsOf(fake->killedPids), pidsOf(c.killed));
        EXPECT_EQ(fake->closedEntries.size(), c.closed);
        // Confirmed actions are still waiting for an answer here. They are answered before the
        // next case so that none is left in flight, and with a denial because a success would
        // start a refresh and change the rows that entryAt() indexes.
        while (fake->pendingKills() > 0)
            fake->completeKill(TerminateOutcome::accessDenied);
        while (fake->pendingCloses() > 0)
            fake->completeClose(CloseOutcome::accessDenied);
    }
}

TEST_F(SelectionTest, OnlyWhatAppliesIsHeld)
{
    // IPv6 connections close on Linux (by their cookie), not on Windows.
    const bool ipV6Closes = buildHostSystem() == HostSystem::linuxOs;
    // Row 0 has no connection to close and row 3 is UDP, so both refuse the close yet allow the
    // termination. Row 2 depends on the system the test was built for.
    const struct {
        int index;
        bool closable;
        bool terminable;
    } cases[] = {{0, false, true}, {1, true, true}, {2, ipV6Closes, true}, {3, false, true}};
    for (const auto& c : cases) {
        controller->select(entryAt(c.index));
        EXPECT_EQ(selection->canCloseConnection(), c.closable) << c.index;
        EXPECT_EQ(selection->requestCloseConnection(), c.closable) << c.index;
        // A refused request must leave nothing held, which shows as an empty question; an accepted
        // one must have a text to ask with.
        EXPECT_EQ(selection->confirmQuestion().isEmpty(), !c.closable) << c.index;
        // Called after refused requests too, so cancel() has to accept that nothing is held.
        selection->cancel();
        EXPECT_EQ(selection->requestTerminate(), c.terminable) << c.index;
        selection->cancel();
    }
    // With no selected entry both requests fail, and the failure must not leave an action pending
    // that a later confirm() could run.
    controller->clearSelection();
    EXPECT_FALSE(selection->requestCloseConnection());
    EXPECT_FALSE(selection->requestTerminate());
    EXPECT_EQ(selection->pendingAction(), Selection::NoAction);
}

// The held entry is the one asked about: the selection moving on while the
// question is open (a click elsewhere, a refresh) changes neither the question
// nor what the answer ends or closes.
TEST_F(SelectionTest, TheHeldRowIsActedOnNeverTheNewSelection)
{
    controller->select(entryAt(0));
    ASSERT_TRUE(selection->requestTerminate());
    // Kept as text before the selection moves, so that the comparison below is with what the user
    // was first shown.
    const QString question = selection->confirmQuestion();
    controller->select(entryAt(3));
    EXPECT_EQ(selection->heldEntry(), entryAt(0));
    EXPECT_EQ(selection->confirmQuestion(), question);
    selection->confirm();
    EXPECT_EQ(fake->killedPids, QList<qint64>{321});
    // The start time travels with the pid, so the kill names one particular process and not
    // whichever holds pid 321 by then.
    EXPECT_EQ(fake->killedStartTimes, QList<std::optional<quint64>>{NginxStart});
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::accessDenied));

    const PortEntryPtr connection = entryAt(1);
    controller->select(connection);
    ASSERT_TRUE(selection->requestCloseConnection());
    controller->select(entryAt(0));
    selection->confirm();
    ASSERT_EQ(fake->closedEntries, PortEntryList{connection});
    // The first kill's report is awaited before the close is answered. Otherwise the two could
    // arrive in either order and notifications[1] would not surely be the close's.
    ASSERT_TRUE(test::waitFor([&] { return notifications.size() == 1; }));
    ASSERT_TRUE(fake->completeClose(CloseOutcome::accessDenied));
    ASSERT_TRUE(test::waitFor([&] { return notifications.size() == 2; }));
    EXPECT_EQ(notifications[1], closeOutcomeText(CloseOutcome::accessDenied));
}

// --- terminate -----------------------------------------------------------

TEST_F(SelectionTest, EndedProcessIsReportedAfterTheRefresh)
{
    controller->select(entryAt(0));
    ASSERT_TRUE(selection->requestTerminate());
    selection->confirm();
    ASSERT_EQ(fake->killedPids, QList<qint64>{321});
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::terminated));
    // A successful kill makes the controller scan again. That scan is left unanswered for now,
    // which holds the test at the moment between the kill and the refresh.
    ASSERT_TRUE(test::waitFor([&] { return fake->pendingScans() == 1; }));
    settle();
    EXPECT_TRUE(notifications.isEmpty()) << "reported before the refresh completed";
    EXPECT_FALSE(controller->hasSelection()) << "cleared before the refresh";
    // The new list has no nginx row, so the selection goes away, yet the report must still name
    // nginx: the name has to come from the held entry and not from the list.
    ASSERT_TRUE(fake->completeScan(PortEntryList{udpEntry(53, 7).process(u"dns"_s)}));
    ASSERT_TRUE(test::waitFor([&] { return !notifications.isEmpty(); }));
    EXPECT_EQ(notifications, QStringList{u"Процесс nginx завершён"_s});
    EXPECT_FALSE(controller->hasSelection());
}

TEST_F(SelectionTest, FailureTellsWhy)
{
    // Denied and refused share one text, while the other two outcomes each have their own reason.
    const struct {
        TerminateOutcome outcome;
        QString text;
    } cases[] = {
        {TerminateOutcome::accessDenied,
         u"Не удалось завершить nginx. Скорее всего нужны права администратора."_s},
        {TerminateOutcome::refused,
         u"Не удалось завершить nginx. Скорее всего нужны права администратора."_s},
        {TerminateOutcome::notFound, u"Не удалось завершить nginx: процесс уже завершился."_s},
        {TerminateOutcome::notSameProcess,
         u"Не удалось завершить nginx: под этим PID теперь работает другой процесс."_s},
    };
    // Selecting once is enough for all four cases, since a failed kill neither clears the
    // selection nor starts a scan; both are checked at the end of each round.
    controller->select(entryAt(0));
    for (const auto& c : cases) {
        notifications.clear();
        ASSERT_TRUE(selection->requestTerminate());
        selection->confirm();
        ASSERT_TRUE(fake->completeKill(c.outcome));
        ASSERT_TRUE(test::waitFor([&] { return !notifications.isEmpty(); }));
        EXPECT_EQ(notifications, QStringList{c.text});
        EXPECT_TRUE(controller->hasSelection());
        EXPECT_EQ(fake->pendingScans(), 0);
    }
}

// The pid given to another process while the question was open: the kill
// is asked for the held start time, and the refusal is what the user hears.
TEST_F(SelectionTest, AProcessWhoseStartTimeChangedIsRefused)
{
    controller->select(entryAt(0));
    ASSERT_TRUE(selection->requestTerminate());
    controller->refresh();
    ScanResult later;
    // Same port, pid and name, with a start time one higher. At this size a double can only step
    // by 16, so both values would round to the same number; the two processes stay distinct only
    // while the start time is carried as a 64-bit integer.
    later.entries = {tcpEntry(80, 321).process(u"nginx"_s).startTime(NginxStart + 1)};
    later.processes = {{321, NginxStart + 1}};
    ASSERT_TRUE(fake->completeScan(std::move(later)));
    ASSERT_TRUE(test::waitFor([&] { return !controller->loading(); }));
    selection->confirm();
    // The refresh has already brought the newer start time, but the kill must still carry the one
    // held since the request.
    EXPECT_EQ(fake->killedStartTimes, QList<std::optional<quint64>>{NginxStart});
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::notSameProcess));
    ASSERT_TRUE(test::waitFor([&] { return !notifications.isEmpty(); }));
    EXPECT_EQ(notifications,
              QStringList{u"Не удалось завершить nginx: под этим PID теперь работает другой процесс."_s});
}

TEST_F(SelectionTest, TerminationErrorShowsNothing)
{
    controller->select(entryAt(0));
    ASSERT_TRUE(selection->requestTerminate());
    selection->confirm();
    // The call itself fails here instead of returning an outcome, so there is no outcome to turn
    // into a text.
    ASSERT_TRUE(fake->failKill(u"TerminateProcess not found"_s));
    settle();
    EXPECT_TRUE(notifications.isEmpty());
}

TEST_F(SelectionTest, OverlappingActionsEachReportTheirOwnProcess)
{
    controller->select(entryAt(0));
    ASSERT_TRUE(selection->requestTerminate());
    selection->confirm();
    controller->select(entryAt(3));
    ASSERT_TRUE(selection->requestTerminate());
    selection->confirm();
    // The answers go out in the order of the requests, nginx first, while the dns row is the one
    // selected. A report that took its name from the current selection would say dns twice.
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::accessDenied));
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::notFound));
    ASSERT_TRUE(test::waitFor([&] { return notifications.size() == 2; }));
    EXPECT_TRUE(notifications[0].contains(u"nginx"_s));
    EXPECT_TRUE(notifications[1].contains(u"dns"_s));
}

TEST_F(SelectionTest, OutcomeAfterThePageIsGoneIsDropped)
{
    controller->select(entryAt(0));
    ASSERT_TRUE(selection->requestTerminate());
    selection->confirm();
    // Destroyed with a kill in flight, while the controller lives on and still receives the
    // answer; the continuation must not reach into the dead Selection.
    selection.reset();
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::accessDenied));
    settle();
    EXPECT_TRUE(notifications.isEmpty());
}

TEST_F(SelectionTest, WithoutControllerNothingStarts)
{
    controller->select(entryAt(0));
    // The controller keeps its selected entry, so the request fails for want of a controller and
    // not of a selection. The confirm() that follows must then be harmless.
    selection->setController(nullptr);
    EXPECT_FALSE(selection->requestTerminate());
    selection->confirm();
    EXPECT_TRUE(fake->killedPids.isEmpty());
}

// --- close ---------------------------------------------------------------

TEST_F(SelectionTest, ClosedConnectionIsReportedAfterTheRefreshAnErrorShowsNothing)
{
    controller->select(entryAt(1));
    ASSERT_TRUE(selection->requestCloseConnection());
    selection->confirm();
    ASSERT_TRUE(fake->completeClose(CloseOutcome::closed));
    ASSERT_TRUE(test::waitFor([&] { return fake->pendingScans() == 1; }));
    settle();
    EXPECT_TRUE(notifications.isEmpty()) << "reported before the refresh completed";
    // The scan holds only the nginx row, as it would once the connection is gone. entryAt(0) is
    // read from the old list before the new one replaces it.
    ASSERT_TRUE(fake->completeScan(PortEntryList{entryAt(0)}));
    ASSERT_TRUE(test::waitFor([&] { return !notifications.isEmpty(); }));
    EXPECT_EQ(notifications, QStringList{closeOutcomeText(CloseOutcome::closed)});

    // The refresh above removed the connection, so a full scan has to bring it back before it can
    // be selected again. The rights come with each scan, hence elevated is set once more.
    notifications.clear();
    controller->refresh();
    ScanResult again;
    again.entries = sockets();
    again.elevated = true;
    ASSERT_TRUE(fake->completeScan(std::move(again)));
    ASSERT_TRUE(test::waitFor([&] { return !controller->loading(); }));
    controller->select(entryAt(1));
    ASSERT_TRUE(selection->requestCloseConnection());
    selection->confirm();
    ASSERT_TRUE(fake->failClose(u"SetTcpEntry not found"_s));
    settle();
    EXPECT_TRUE(notifications.isEmpty());
}

}  // namespace
}  // namespace tavrel
