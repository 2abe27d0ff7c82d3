// SPDX-License-Identifier: MIT
// The controller driven by a scanner whose scans and terminations the test
// completes by hand.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <mutex>

#include "fake_scanner.h"
#include "services/scan_error.h"
#include "query/socket_key.h"
#include "state/ports_controller.h"

using namespace tavrel;
using namespace std::chrono_literals;
using tavrel::test::FakeScanner;
using tavrel::test::tcpEntry;
using tavrel::test::udpEntry;
using tavrel::test::waitFor;

namespace {

// Drives a PortsController through a fake scanner whose scans, terminations and closes stay
// pending until the test completes or fails them, so each test sets the order of events itself.
// The fixture gives the scanner to the controller and keeps its shared state, which both steers
// the pending work and records what the controller asked for. A new controller starts a scan at
// once, so a test has to finish or fail that one before a refresh of its own can start. Signals
// are counted from the moment a QSignalSpy is made.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<FakeScanner>();
        // Taken before the move: afterwards the controller owns the scanner and the fixture has no
        // other way to reach it.
        scans = fake->state();
        controller = std::make_unique<PortsController>(std::move(fake));
    }

    // Completes the pending scan and waits until the controller has stored it.
    void finishScan(PortEntryList entries, bool elevated = false)
    {
        ScanResult result;
        result.entries = std::move(entries);
        // An uneven figure, so that reading it back as scanDuration() cannot be mistaken for a
        // default or a measured time.
        result.elapsed = 4321us;
        result.elevated = elevated;
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(scans->completeScan(std::move(result)));
        ASSERT_TRUE(waitFor([this] { return !controller->loading(); }));
    }

    // Ends the pending scan with an error instead. Loading clears after a failure as well, so the
    // same wait serves.
    void failScan(const QString& message)
    {
        ASSERT_TRUE(scans->failScan(message));
        ASSERT_TRUE(waitFor([this] { return !controller->loading(); }));
    }

    // The pending first scan, or a refresh after it.
    void rescanOrFinish(PortEntryList entries)
    {
        // Finishes a scan that already runs, whoever started it, and asks for one only when none
        // is pending.
        if (scans->pendingScans() == 0)
            controller->refresh();
        finishScan(std::move(entries));
    }

    // Needs the scan before it to be finished: a refresh during a scan is dropped, and finishScan
    // would then complete the older scan.
    void rescan(PortEntryList entries)
    {
        controller->refresh();
        finishScan(std::move(entries));
    }

    // The ports in the order the view shows them, so one comparison checks both the filters and
    // the sort.
    QList<quint16> visiblePorts() const
    {
        QList<quint16> ports;
        for (const PortEntryPtr& e : controller->visibleEntries())
            ports.append(e->localPort);
        return ports;
    }

    // Shared with the fake scanner, so it stays valid whether or not the controller still holds
    // that scanner.
    std::shared_ptr<FakeScanner::State> scans;
    std::unique_ptr<PortsController> controller;
};

// Five sockets of three processes (10, 20 and 30): three TCP and two UDP, three IPv4 and two IPv6.
// The scan order 443, 53, 80, 22, 5353 is not the order of the ports, so a sorted list cannot be
// taken for an unsorted one. Tests pick entries by index, for example allEntries()[2] for the
// established connection on port 80, so a change of order here breaks them.
PortEntryList sample()
{
    return {tcpEntry(443, 20), udpEntry(53, 30), tcpEntry(80, 20).tcp(TcpState::established),
            tcpEntry(22, 10).v6(), udpEntry(5353, 30).v6()};
}

}  // namespace

// The constructor starts the first scan itself, which is why loading is already set and one scan
// is pending before anything is called.
TEST_F(ControllerTest, StartsLoadingWithEverythingAtItsInitialValue)
{
    EXPECT_TRUE(controller->loading());
    EXPECT_EQ(scans->pendingScans(), 1);
    EXPECT_TRUE(controller->allEntries().isEmpty());
    EXPECT_TRUE(controller->visibleEntries().isEmpty());
    EXPECT_FALSE(controller->lastUpdated());
    EXPECT_FALSE(controller->error());
    EXPECT_TRUE(controller->showTcp() && controller->showUdp());
    EXPECT_TRUE(controller->showIpV4() && controller->showIpV6());
    EXPECT_FALSE(controller->onlyListening());
    EXPECT_EQ(controller->sortColumn(), SortColumn::localPort);
    EXPECT_TRUE(controller->ascending());
    EXPECT_EQ(controller->generation(), 0);
    EXPECT_FALSE(controller->autoRefresh());
    EXPECT_FALSE(controller->selected());
    EXPECT_EQ(controller->scanDuration(), 0us);

    finishScan(sample(), true);
    EXPECT_EQ(controller->generation(), 1);
    EXPECT_TRUE(controller->lastUpdated());
    EXPECT_EQ(controller->scanDuration(), 4321us);
    EXPECT_TRUE(controller->elevated());
    EXPECT_EQ(visiblePorts(), (QList<quint16>{22, 53, 80, 443, 5353}));
    EXPECT_EQ(controller->totalCount(), 5);
    EXPECT_EQ(controller->processCount(), 3);
    // Everything but the established connection on port 80: the two UDP sockets count as listening
    // too, giving 443, 53, 22 and 5353.
    EXPECT_EQ(controller->listeningCount(), 4);
    EXPECT_EQ(controller->tcpCount(), 3);
    EXPECT_EQ(controller->udpCount(), 2);
}

TEST_F(ControllerTest, RefreshDuringAScanIsDroppedSilently)
{
    QSignalSpy spy(controller.get(), &PortsController::changed);
    // The dropped call still returns a future, already finished, so a caller that waits for it is
    // not held up by the running scan.
    QFuture<void> dropped = controller->refresh();
    EXPECT_TRUE(dropped.isFinished());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(scans->pendingScans(), 1);
    EXPECT_EQ(scans->scans.size(), 1);

    finishScan(sample());
    EXPECT_EQ(spy.count(), 1);  // loading cleared

    QFuture<void> cycle = controller->refresh();
    EXPECT_FALSE(cycle.isFinished());
    EXPECT_EQ(spy.count(), 2);  // loading set
    finishScan({});
    // finishScan waits only for loading to clear, so the future gets a wait of its own.
    EXPECT_TRUE(waitFor([&] { return cycle.isFinished(); }));
    // Three signals in all: the first scan stored, loading set by the refresh, and its result
    // stored together with loading cleared.
    EXPECT_EQ(spy.count(), 3);
}

namespace {

// Asks the controller to store its scan without ever letting the event loop
// run, until the workers have made and prepared it (or a generous limit).
bool storeWithoutTheLoop(PortsController& controller)
{
    // At least five seconds of tries. The sleep blocks this thread without running its events, so
    // a scan stored here can only have been stored by the call itself.
    for (int i = 0; i < 5000; ++i) {
        if (controller.storeScanIfDone())
            return true;
        QThread::msleep(1);
    }
    return false;
}

}  // namespace

// storeScanIfDone() takes a finished scan over directly on the calling thread. The ordinary
// delivery through the event loop is still to come and has to find nothing left to store.
TEST_F(ControllerTest, ScanDoneWhileTheLoopIsBusyIsStoredAtOnceAndOnlyOnce)
{
    QSignalSpy spy(controller.get(), &PortsController::changed);
    // Still being made: nothing is stored and nothing waits for it.
    EXPECT_FALSE(controller->storeScanIfDone());
    EXPECT_TRUE(controller->loading());
    EXPECT_EQ(spy.count(), 0);

    ASSERT_TRUE(scans->completeScan(sample()));
    ASSERT_TRUE(storeWithoutTheLoop(*controller));
    EXPECT_FALSE(controller->loading());
    EXPECT_TRUE(controller->lastUpdated());
    EXPECT_EQ(visiblePorts(), (QList<quint16>{22, 53, 80, 443, 5353}));
    EXPECT_EQ(controller->generation(), 1);
    EXPECT_EQ(spy.count(), 1);
    // The scan is already taken and no other runs, so a second call reports false.
    EXPECT_FALSE(controller->storeScanIfDone());

    // The loop's own hand-over comes later and stores nothing twice.
    QTest::qWait(20);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(controller->generation(), 1);

    // A failed scan is stored as the error the same way; the list stays.
    QFuture<void> cycle = controller->refresh();
    ASSERT_TRUE(scans->failScan(QStringLiteral("нет доступа")));
    ASSERT_TRUE(storeWithoutTheLoop(*controller));
    // Storing the scan by hand also finishes the future of the refresh, with no event loop turn in
    // between.
    EXPECT_TRUE(cycle.isFinished());
    EXPECT_TRUE(controller->hasError());
    EXPECT_EQ(visiblePorts(), (QList<quint16>{22, 53, 80, 443, 5353}));
    // Gives the late delivery of the failure its turn; a second signal for it would make the count
    // four.
    QTest::qWait(20);
    EXPECT_EQ(spy.count(), 3);  // loading set, then the error
}

TEST_F(ControllerTest, FailureKeepsTheLastScanAndTheNextSuccessClearsIt)
{
    finishScan(sample());
    const QDateTime firstUpdate = *controller->lastUpdated();
    // The visible list is sorted by port (22, 53, 80, ...), so index 2 is port 80.
    controller->select(controller->visibleEntries()[2]);
    const PortEntryList entriesBefore = controller->allEntries();
    const PortEntryList visibleBefore = controller->visibleEntries();

    controller->refresh();
    failScan(QStringLiteral("функция GetExtendedTcpTable не найдена"));
    ASSERT_TRUE(controller->error());
    // The scanner supplies only the reason; the controller puts its own fixed sentence in front of
    // it.
    EXPECT_EQ(*controller->error(),
              QStringLiteral("Не удалось получить таблицу сокетов: функция GetExtendedTcpTable не найдена"));
    EXPECT_EQ(controller->allEntries(), entriesBefore);
    EXPECT_EQ(controller->visibleEntries(), visibleBefore);
    EXPECT_EQ(controller->lastUpdated(), firstUpdate);
    EXPECT_EQ(controller->selected(), visibleBefore[2]);
    EXPECT_EQ(controller->totalCount(), 5);
    EXPECT_EQ(controller->generation(), 1);

    rescan({tcpEntry(1)});
    EXPECT_FALSE(controller->error());
    // A later success replaces the list but leaves the generation alone: after the first
    // successful scan, refreshes no longer raise it.
    EXPECT_EQ(controller->generation(), 1);
    EXPECT_EQ(controller->totalCount(), 1);
}

TEST_F(ControllerTest, ScanEndingWithoutAResultIsAFailure)
{
    finishScan(sample());
    controller->refresh();
    // The pending scan ends here with neither a result nor a message. Loading must still clear, or
    // every later refresh would be dropped as coming during a scan.
    ASSERT_TRUE(scans->cancelScan());
    ASSERT_TRUE(waitFor([this] { return !controller->loading(); }));
    ASSERT_TRUE(controller->error());
    // Only the controller's own prefix is compared; the reason after it is left open.
    EXPECT_TRUE(controller->error()->startsWith(QStringLiteral("Не удалось получить таблицу сокетов: ")));
    EXPECT_EQ(controller->totalCount(), 5);
}

// The generation goes from 0 to 1 with the first scan that succeeds, not with the first attempt,
// so a failure at start does not use that step up.
TEST_F(ControllerTest, FirstScanFailingLeavesGenerationForTheFirstSuccess)
{
    failScan(QStringLiteral("x"));
    EXPECT_EQ(controller->generation(), 0);
    EXPECT_FALSE(controller->lastUpdated());
    rescan(sample());
    EXPECT_EQ(controller->generation(), 1);
}

TEST_F(ControllerTest, EveryViewOperationRaisesGenerationAndNotifiesOnce)
{
    finishScan(sample());
    // An operation counts even if it changes nothing: the same text again, two nullopts or a
    // second clear each raise the generation by one and signal once. The entries run in order on
    // one controller, so "setQuery same text" relies on the line before it.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"setQuery", [&] { controller->setQuery(QStringLiteral("tcp")); }},
        {"setQuery same text", [&] { controller->setQuery(QStringLiteral("tcp")); }},
        {"toggleProtocol nothing", [&] { controller->toggleProtocol(std::nullopt, std::nullopt); }},
        {"toggleFamily same", [&] { controller->toggleFamily(true, std::nullopt); }},
        {"setOnlyListening same", [&] { controller->setOnlyListening(false); }},
        {"sortBy", [&] { controller->sortBy(SortColumn::pid); }},
        {"setProcessFilter", [&] { controller->setProcessFilter(20, QStringLiteral("app.exe")); }},
        {"clearProcessFilter", [&] { controller->clearProcessFilter(); }},
        {"clearProcessFilter again", [&] { controller->clearProcessFilter(); }},
    };
    for (const auto& [name, operation] : operations) {
        // A new spy for each operation starts its count at zero, so one operation that signals too
        // often does not spoil the checks of the next.
        QSignalSpy spy(controller.get(), &PortsController::changed);
        const int before = controller->generation();
        operation();
        EXPECT_EQ(controller->generation(), before + 1) << name;
        EXPECT_EQ(spy.count(), 1) << name;
    }
    // These leave the generation alone, and only that is checked: they may still emit changed(),
    // as a refresh and setAutoRefresh do.
    const std::pair<const char*, std::function<void()>> quiet[] = {
        {"select", [&] { controller->select(controller->allEntries()[0]); }},
        {"setAutoRefresh", [&] { controller->setAutoRefresh(5s); }},
        {"refresh", [&] { rescan(sample()); }},
    };
    for (const auto& [name, operation] : quiet) {
        const int before = controller->generation();
        operation();
        EXPECT_EQ(controller->generation(), before) << name;
    }
}

TEST_F(ControllerTest, SortByTogglesTheDirectionOfTheCurrentColumnOnly)
{
    finishScan(sample());
    // The port is already the sort column, ascending, from the start, so this first call turns the
    // direction round.
    controller->sortBy(SortColumn::localPort);
    EXPECT_FALSE(controller->ascending());
    EXPECT_EQ(visiblePorts(), (QList<quint16>{5353, 443, 80, 53, 22}));
    controller->sortBy(SortColumn::localPort);
    EXPECT_TRUE(controller->ascending());
    // Leaves the port descending on purpose: the state column chosen next has to start ascending
    // and not inherit the direction.
    controller->sortBy(SortColumn::localPort);
    controller->sortBy(SortColumn::state);
    EXPECT_EQ(controller->sortColumn(), SortColumn::state);
    EXPECT_TRUE(controller->ascending());
    // The established connection comes first, then the listeners, then the UDP sockets. Equal
    // states are ordered by port and not by scan order: 22 stands before 443 although the scan
    // lists 443 first.
    EXPECT_EQ(visiblePorts(), (QList<quint16>{80, 22, 443, 53, 5353}));

    const int generation = controller->generation();
    // 42 is no column, so the call is ignored altogether; it does not even raise the generation,
    // as a valid call would.
    controller->sortBy(42);
    EXPECT_EQ(controller->sortColumn(), SortColumn::state);
    EXPECT_EQ(controller->generation(), generation);
}

TEST_F(ControllerTest, FiltersChangeTheVisibleListButNeverTheCounts)
{
    finishScan(sample());
    controller->toggleProtocol(false, false);
    EXPECT_TRUE(controller->visibleEntries().isEmpty());
    EXPECT_EQ(controller->totalCount(), 5);
    EXPECT_EQ(controller->listeningCount(), 4);

    // In the map form a key that is absent leaves its switch alone: TCP stays off, as set above,
    // and only UDP comes back.
    controller->toggleProtocol(QVariantMap{{QStringLiteral("udp"), true}});
    EXPECT_FALSE(controller->showTcp());
    EXPECT_EQ(visiblePorts(), (QList<quint16>{53, 5353}));
    controller->toggleProtocol(QVariantMap{{QStringLiteral("tcp"), true}});
    // With both protocols on again, hiding IPv4 leaves the two IPv6 sockets, 22 and 5353.
    controller->toggleFamily(QVariantMap{{QStringLiteral("ipV4"), false}});
    EXPECT_TRUE(controller->showIpV6());
    EXPECT_EQ(visiblePorts(), (QList<quint16>{22, 5353}));
    controller->toggleFamily(true, std::nullopt);
    controller->setOnlyListening(true);
    // Only port 80 drops out, because the UDP sockets pass the listening filter.
    EXPECT_EQ(visiblePorts(), (QList<quint16>{22, 53, 443, 5353}));

    // The text is kept just as typed, spaces included, while the search ignores the spaces around
    // it. It matches the TCP state, so the UDP sockets go, although the listening filter alone
    // lets them through.
    controller->setQuery(QStringLiteral("  LISTENING  "));
    EXPECT_EQ(controller->query(), QStringLiteral("  LISTENING  "));
    EXPECT_EQ(visiblePorts(), (QList<quint16>{22, 443}));
    // A query of spaces filters nothing, so the result is again that of the listening filter
    // alone.
    controller->setQuery(QStringLiteral("   "));
    EXPECT_EQ(visiblePorts(), (QList<quint16>{22, 53, 443, 5353}));
    EXPECT_EQ(controller->processCount(), 3);
}

TEST_F(ControllerTest, ProcessFilterLimitsTheListToOnePidAndSurvivesRefreshes)
{
    finishScan(sample());
    controller->setProcessFilter(30, QStringLiteral("dns.exe"));
    EXPECT_TRUE(controller->hasProcessFilter());
    EXPECT_EQ(controller->processFilterPid(), 30);
    EXPECT_EQ(controller->processFilterName(), QStringLiteral("dns.exe"));
    EXPECT_EQ(visiblePorts(), (QList<quint16>{53, 5353}));
    EXPECT_EQ(controller->visibleCount(), 2);
    EXPECT_EQ(controller->totalCount(), 5) << "the counts describe the whole scan";

    // It combines with the other filters, and a refresh keeps it.
    controller->toggleFamily(std::nullopt, false);
    EXPECT_EQ(visiblePorts(), QList<quint16>{53});
    controller->toggleFamily(std::nullopt, true);
    // The added socket on port 67 belongs to the filtered pid 30, so it must show up without the
    // filter being set again.
    rescan(sample() + PortEntryList{udpEntry(67, 30)});
    EXPECT_EQ(visiblePorts(), (QList<quint16>{53, 67, 5353}));

    // Another process replaces it; a pid no process can have changes nothing.
    controller->setProcessFilter(10, QStringLiteral("ssh"));
    EXPECT_EQ(visiblePorts(), QList<quint16>{22});
    const int generation = controller->generation();
    // The nearest values outside an unsigned 32-bit pid, on either side. Cut to 32 bits, the
    // second would turn into pid 0, so it has to be refused before any conversion.
    for (const qint64 pid : {qint64(-1), qint64(1) << 32}) {
        controller->setProcessFilter(pid, QStringLiteral("x"));
        EXPECT_EQ(controller->processFilterPid(), 10) << pid;
    }
    // A refused pid does not count as a view operation, unlike a valid call that happens to change
    // nothing.
    EXPECT_EQ(controller->generation(), generation);

    controller->clearProcessFilter();
    EXPECT_FALSE(controller->hasProcessFilter());
    // Without a filter the pid reads as -1, a value setProcessFilter refuses, so it cannot be
    // confused with a real filter.
    EXPECT_EQ(controller->processFilterPid(), -1);
    EXPECT_EQ(controller->processFilterName(), QString());
    // The five sample sockets and port 67 from the refresh.
    EXPECT_EQ(controller->visibleCount(), 6);
}

TEST_F(ControllerTest, UnreadTablesAreThoseOfTheLastSuccessfulScan)
{
    ScanResult partial;
    partial.entries = sample();
    partial.unreadTables = {QStringLiteral("UDP IPv6")};
    // Completed directly because finishScan has no parameter for the tables that could not be
    // read.
    ASSERT_TRUE(scans->completeScan(partial));
    ASSERT_TRUE(waitFor([this] { return !controller->loading(); }));
    EXPECT_EQ(controller->unreadTables(), QStringList{QStringLiteral("UDP IPv6")});

    controller->refresh();
    failScan(QStringLiteral("нет таблиц"));
    // The entries shown still come from the partial scan, so its gap must go on being reported
    // after the failure.
    EXPECT_EQ(controller->unreadTables(), QStringList{QStringLiteral("UDP IPv6")});

    rescan(sample());
    EXPECT_TRUE(controller->unreadTables().isEmpty());
}

// The visible list of a scan is made on a worker for the query in force when
// the scan started; a search, filter or sort changed meanwhile must still hold
// for the stored result.
TEST_F(ControllerTest, QueryChangedDuringAScanHoldsForItsResult)
{
    finishScan(sample());
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"search", [&] { controller->setQuery(QStringLiteral("udp")); }},
        {"filter", [&] { controller->toggleFamily(false, std::nullopt); }},
        {"sort", [&] { controller->sortBy(SortColumn::localPort); }},
    };
    // The changes add up over the rounds: the search for "udp" leaves 53 and 5353, hiding IPv4
    // then leaves 5353, and sorting keeps that one.
    const QList<quint16> expected[] = {{53, 5353}, {5353}, {5353}};
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        controller->refresh();
        // Has to come between the refresh and its completion, when the scan has already started
        // with the older query.
        changes[i].second();
        finishScan(sample());
        EXPECT_EQ(visiblePorts(), expected[i]) << changes[i].first;
    }
}

TEST_F(ControllerTest, EachScanIsComparedWithThePreviousScan)
{
    const PortEntryList first{tcpEntry(80, 20), tcpEntry(443, 20), udpEntry(53, 30)};
    finishScan(first);
    // The first scan has nothing before it, so its three sockets count neither as new nor as
    // closed.
    EXPECT_FALSE(controller->lastChanges().sincePrevious);
    EXPECT_EQ(controller->lastNewCount(), 0);
    EXPECT_EQ(controller->lastClosedCount(), 0);

    // 80 unchanged, 443 closed, 53 in a new process (another socket), 22 new.
    const PortEntryList second{tcpEntry(80, 20), udpEntry(53, 31), tcpEntry(22, 10)};
    rescan(second);
    EXPECT_TRUE(controller->lastChanges().sincePrevious);
    // New are 53 under pid 31 and port 22; closed are 443 and 53 under pid 30. A port that passes
    // to another process therefore counts on both sides.
    EXPECT_EQ(controller->lastNewCount(), 2);
    EXPECT_EQ(controller->lastClosedCount(), 2);
    EXPECT_EQ(controller->lastChanges().closed, (PortEntryList{first[1], first[2]}));
    // The entries are compared as pointers: first[0] in front, and not the equal second[0], shows
    // that the older object was kept. Views holding that entry can go on using it after a refresh.
    EXPECT_EQ(controller->allEntries(), (PortEntryList{first[0], second[1], second[2]}))
        << "the unchanged socket keeps its entry";

    // A failed refresh leaves the last comparison as it was.
    controller->refresh();
    failScan(QStringLiteral("x"));
    EXPECT_EQ(controller->lastNewCount(), 2);
}

// The status bar's counts of changes are the sums of the refreshes of the
// last minute (the refreshes here follow each other within it).
TEST_F(ControllerTest, RecentChangesSumTheRefreshesOfTheLastMinute)
{
    finishScan({tcpEntry(80, 20), tcpEntry(443, 20)});
    // The first scan is not a refresh with changes to sum, so the minute is not covered at all
    // yet.
    EXPECT_EQ(controller->recentChanges().cover(), RecentChanges::Cover::none);

    rescan({tcpEntry(80, 20), tcpEntry(443, 20), tcpEntry(22, 10)});
    rescan({tcpEntry(80, 20), tcpEntry(22, 10), tcpEntry(8080, 11), tcpEntry(8081, 11)});
    controller->refresh();
    failScan(QStringLiteral("x"));
    EXPECT_EQ(controller->recentChanges().cover(), RecentChanges::Cover::lastMinute);
    // The first refresh adds 22; the second adds 8080 and 8081 and closes 443. That makes 3 new
    // and 1 closed, and the failed refresh adds nothing.
    EXPECT_EQ(controller->recentNewCount(), 3);
    EXPECT_EQ(controller->recentClosedCount(), 1);
    EXPECT_EQ(controller->lastNewCount(), 2) << "the last refresh alone";
}

// The rights are asked of the scanner apart from the scan: an administrator
// whose every scan fails is still shown as one.
TEST(ControllerRights, AreReadAtStartAndWithEveryScanAttempt)
{
    auto fake = std::make_unique<FakeScanner>();
    const std::shared_ptr<FakeScanner::State> scans = fake->state();
    // Set before the controller is built, since the constructor already reads the rights.
    scans->elevated = true;
    PortsController controller(std::move(fake));
    EXPECT_TRUE(controller.elevated()) << "known before the first scan ends";
    EXPECT_EQ(scans->rightsReads, 1);

    ASSERT_TRUE(scans->failScan(QStringLiteral("сбой")));
    ASSERT_TRUE(waitFor([&] { return !controller.loading(); }));
    EXPECT_TRUE(controller.hasError());
    EXPECT_FALSE(controller.lastUpdated());
    EXPECT_TRUE(controller.elevated()) << "a failed scan does not take the rights away";

    // Each attempt asks again, whatever the scan then does.
    scans->elevated = false;
    QSignalSpy changed(&controller, &PortsController::changed);
    controller.refresh();
    EXPECT_EQ(scans->rightsReads, 2);
    // Read when the refresh starts: the new value shows while the scan is still pending.
    EXPECT_FALSE(controller.elevated());
    EXPECT_GE(changed.count(), 1);
    ASSERT_TRUE(scans->failScan(QStringLiteral("сбой")));
    ASSERT_TRUE(waitFor([&] { return !controller.loading(); }));
    EXPECT_FALSE(controller.elevated());

    // A refresh dropped during a scan asks nothing.
    scans->elevated = true;
    controller.refresh();
    controller.refresh();
    // The first of the two calls makes the third read; the second is dropped before it gets as far
    // as asking.
    EXPECT_EQ(scans->rightsReads, 3);
    EXPECT_TRUE(controller.elevated());
}

// Whatever the views do while a scan runs, the scan is compared with the scan
// before it, never with what the views show.
TEST_F(ControllerTest, ChangesDuringARunningScanDoNotChangeWhatItIsComparedWith)
{
    finishScan({tcpEntry(80, 20), udpEntry(53, 30), tcpEntry(443, 40)});
    controller->select(controller->allEntries()[2]);
    controller->refresh();
    controller->toggleProtocol(false, std::nullopt);
    controller->setQuery(QStringLiteral("53"));
    // Long enough not to tick within the test, so no refresh of its own gets in between.
    controller->setAutoRefresh(15s);
    // Pid 40 owns port 443. The termination succeeds during the scan, so it finishes without a
    // scan of its own, and the one running remains the next to be compared.
    QFuture<TerminateOutcome> ended = controller->terminate(40, std::nullopt);
    ASSERT_TRUE(scans->completeKill(TerminateOutcome::terminated));
    ASSERT_TRUE(waitFor([&] { return ended.isFinished(); }));

    finishScan({tcpEntry(80, 20), udpEntry(53, 30), tcpEntry(8080, 20)});
    // Only 8080 is new and only 443 has closed. Compared with the visible list, which holds just
    // port 53 by now, port 80 would wrongly count as new too.
    EXPECT_EQ(controller->lastNewCount(), 1);
    EXPECT_EQ(controller->lastClosedCount(), 1);
    EXPECT_EQ(controller->lastChanges().added.at(0)->localPort, 8080);
    EXPECT_EQ(controller->lastChanges().closed.at(0)->localPort, 443);
    EXPECT_EQ(visiblePorts(), (QList<quint16>{53}));
}

TEST_F(ControllerTest, SelectionMovesToTheFreshRecordOfTheSameSocket)
{
    // A listener and two connections it accepted share pid, protocol, local
    // address and port; only the remote end tells them apart.
    const auto listener = [] { return tcpEntry(8080, 20); };
    const auto accepted = [](quint16 peerPort) {
        return tcpEntry(8080, 20).tcp(TcpState::established).remote(QStringLiteral("127.0.0.1"), peerPort);
    };
    // One refresh: the scan before it, the entry selected in that scan, and the scan after it.
    // Both indices follow the order of the scan and not the sorted view.
    struct Case {
        const char* name;
        PortEntryList first;
        int selectedIndex;
        // The fresh scan, and the index of the record the selection must move
        // to in it; -1 when the old record must stay selected.
        std::function<PortEntryList()> fresh;
        int expectedIndex;
    };
    const std::vector<Case> cases = {
        {"a connection stays on the connection, not its listener",
         {listener(), accepted(50001), accepted(50002)}, 1,
         [&] { return PortEntryList{listener(), accepted(50002), accepted(50001)}; }, 2},
        {"the listener stays on the listener",
         {accepted(50001), listener()}, 1,
         [&] { return PortEntryList{accepted(50001), accepted(50003), listener()}; }, 2},
        {"a new state is the same socket",
         {accepted(50001)}, 0,
         [&] { return PortEntryList{tcpEntry(8080, 20).tcp(TcpState::closeWait).remote(QStringLiteral("127.0.0.1"), 50001)}; }, 0},
        {"the other family is another socket",
         {listener()}, 0, [&] { return PortEntryList{tcpEntry(8080, 20).v6()}; }, -1},
        {"a vanished socket keeps the old record",
         {listener(), accepted(50001)}, 1, [&] { return PortEntryList{listener()}; }, -1},
        {"the same port under another pid is another socket",
         {listener()}, 0, [&] { return PortEntryList{tcpEntry(8080, 21)}; }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the selection of the case before would still be there while this case's
        // first scan is stored.
        controller->clearSelection();
        // The first case finishes the scan the controller began with; the later cases find none
        // pending and refresh.
        rescanOrFinish(c.first);
        const PortEntryPtr old = controller->allEntries()[c.selectedIndex];
        controller->select(old);
        // Made by a function so that the records are new objects: whether the selection moved
        // could not be told if both scans shared them.
        const PortEntryList fresh = c.fresh();
        rescan(fresh);
        const PortEntryPtr selected = controller->selected();
        ASSERT_TRUE(selected);
        if (c.expectedIndex < 0) {
            // With no matching socket in the fresh scan the old record stays selected, although
            // the list no longer contains it.
            EXPECT_EQ(selected, old);
            continue;
        }
        // The fresh scan's record (an unchanged socket keeps its object).
        EXPECT_TRUE(controller->visibleEntries().contains(selected));
        EXPECT_TRUE(sameSocket(*selected, *fresh[c.expectedIndex]));
        // A socket whose state changed must come with its new state. In the case that goes from
        // established to closeWait, this fails if the old record is still selected.
        EXPECT_EQ(selected->state, fresh[c.expectedIndex]->state);
    }
}

TEST_F(ControllerTest, SelectionHiddenByAFilterStaysAsItWas)
{
    // The two sockets differ only in protocol, so a selection that slipped to the remaining
    // visible row when TCP is hidden would be noticed.
    finishScan({tcpEntry(80, 20), udpEntry(80, 20)});
    const PortEntryPtr tcp = controller->allEntries()[0];
    controller->select(tcp);

    controller->toggleProtocol(false, std::nullopt);
    EXPECT_EQ(controller->selected(), tcp);
    EXPECT_FALSE(controller->visibleEntries().contains(tcp));
    controller->toggleProtocol(true, std::nullopt);
    EXPECT_EQ(controller->selected(), tcp);

    controller->clearSelection();
    EXPECT_FALSE(controller->hasSelection());
}

TEST_F(ControllerTest, AutoRefreshRestartsItsPeriodAndNeverRefreshesAtOnce)
{
    finishScan({});
    QSignalSpy spy(controller.get(), &PortsController::changed);
    controller->setAutoRefresh(5s);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(scans->pendingScans(), 0);
    EXPECT_EQ(controller->autoRefreshSeconds(), 5);
    // The controller is the timer's parent, which lets the test find it without an accessor.
    auto* timer = controller->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);

    // The same period again starts it anew: a whole period remains.
    QTest::qWait(200);
    // Makes sure that time has really passed; otherwise the check for more than 4800 ms after the
    // restart would prove nothing.
    ASSERT_LE(timer->remainingTime(), 4800);
    controller->setAutoRefresh(5s);
    ASSERT_TRUE(timer->isActive());
    EXPECT_GT(timer->remainingTime(), 4800);
    EXPECT_EQ(scans->pendingScans(), 0);

    // A short period ticks into refreshes; ticks during the scan are dropped.
    const qsizetype scansBefore = scans->scans.size();
    controller->setAutoRefresh(20ms);
    ASSERT_TRUE(waitFor([&] { return scans->pendingScans() == 1; }));
    // About four periods of 20 ms, all falling into the pending scan, yet only one scan may be
    // recorded.
    QTest::qWait(80);
    EXPECT_EQ(scans->scans.size(), scansBefore + 1);

    controller->setAutoRefresh(std::nullopt);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(controller->findChildren<QTimer*>().size(), 1) << "the one timer is reused";
    EXPECT_EQ(controller->autoRefreshSeconds(), 0);
    // The scan is finished with the timer stopped, so a tick that had been put off and not dropped
    // would now start another one.
    finishScan({});
    QTest::qWait(60);
    EXPECT_EQ(scans->scans.size(), scansBefore + 1);

    // Zero seconds means no automatic refresh and not a timer with an empty period.
    controller->setAutoRefreshSeconds(0);
    EXPECT_FALSE(controller->autoRefresh());
}

TEST_F(ControllerTest, SuccessfulTerminateClearsTheSelectionAndRefreshes)
{
    finishScan(sample());
    controller->select(controller->allEntries()[0]);
    // The number goes to the scanner together with the pid, and the fake records both, so the test
    // can see that neither is lost on the way.
    QFuture<TerminateOutcome> outcome = controller->terminate(20, 1234567);
    EXPECT_EQ(scans->killedPids, (QList<qint64>{20}));
    EXPECT_EQ(scans->killedStartTimes, (QList<std::optional<quint64>>{1234567}));
    ASSERT_TRUE(scans->completeKill(TerminateOutcome::terminated));
    // The controller starts this refresh itself once the termination has succeeded; the test never
    // calls refresh().
    ASSERT_TRUE(waitFor([&] { return scans->pendingScans() == 1; }));
    // The selection goes as soon as the process has ended, before the fresh list is there.
    EXPECT_FALSE(controller->selected());
    EXPECT_FALSE(outcome.isFinished());  // waits for the refresh

    finishScan({udpEntry(53, 30)});
    ASSERT_TRUE(waitFor([&] { return outcome.isFinished(); }));
    EXPECT_EQ(outcome.result(), TerminateOutcome::terminated);
    EXPECT_EQ(controller->totalCount(), 1);
}

TEST_F(ControllerTest, TerminateThatFailsChangesNothing)
{
    finishScan(sample());
    const PortEntryPtr chosen = controller->allEntries()[0];
    controller->select(chosen);
    // Made after the selection, so any signal it counts comes from the attempts below.
    QSignalSpy spy(controller.get(), &PortsController::changed);

    // These refusals arrive as ordinary results of the future and not as exceptions.
    for (TerminateOutcome failure :
         {TerminateOutcome::notFound, TerminateOutcome::accessDenied,
          TerminateOutcome::notSameProcess, TerminateOutcome::refused}) {
        QFuture<TerminateOutcome> refused = controller->terminate(20, std::nullopt);
        ASSERT_TRUE(scans->completeKill(failure));
        ASSERT_TRUE(waitFor([&] { return refused.isFinished(); }));
        EXPECT_EQ(refused.result(), failure);
    }

    // An error in the scanner itself takes the other way: it is stored in the future, and result()
    // throws it to the caller.
    QFuture<TerminateOutcome> broken = controller->terminate(20, std::nullopt);
    ASSERT_TRUE(scans->failKill(QStringLiteral("функция TerminateProcess не найдена")));
    ASSERT_TRUE(waitFor([&] { return broken.isFinished(); }));
    try {
        broken.result();
        ADD_FAILURE() << "the error did not reach the caller";
    } catch (...) {
        // The message arrives as the scanner gave it, without the sentence that the controller
        // puts before a failed scan.
        EXPECT_EQ(errorMessage(std::current_exception()),
                  QStringLiteral("функция TerminateProcess не найдена"));
    }

    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(controller->selected(), chosen);
    EXPECT_EQ(scans->pendingScans(), 0);
    // error() belongs to the scans; a failed termination is told only to the caller that asked for
    // it.
    EXPECT_FALSE(controller->error());
}

TEST_F(ControllerTest, TerminateDuringAScanCompletesWithoutAnotherScan)
{
    finishScan(sample());
    controller->select(controller->allEntries()[0]);
    QFuture<TerminateOutcome> outcome = controller->terminate(20, std::nullopt);
    // Started before the termination completes, so the success finds a scan running. The refresh
    // it would start is dropped, and the outcome finishes without waiting for the running scan.
    controller->refresh();
    ASSERT_TRUE(scans->completeKill(TerminateOutcome::terminated));
    ASSERT_TRUE(waitFor([&] { return outcome.isFinished(); }));
    EXPECT_EQ(outcome.result(), TerminateOutcome::terminated);
    EXPECT_EQ(scans->scans.size(), 2);  // the first and the running one
    finishScan(sample());
    // The fresh scan still holds the socket that was selected, so only the clearing at the
    // termination explains an empty selection.
    EXPECT_FALSE(controller->selected());  // not carried to the fresh record
}

TEST_F(ControllerTest, DisposeStopsTheTimerAndSilencesListeners)
{
    controller->setAutoRefresh(20ms);
    // Made after setAutoRefresh, which signals by itself, and before dispose(), so the count
    // covers dispose() and everything after it.
    QSignalSpy spy(controller.get(), &PortsController::changed);
    controller->dispose();
    // The timer is stopped but still exists as the controller's child.
    auto* timer = controller->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->isActive());

    // A scan still running completes and is stored, but nobody hears of it.
    finishScan(sample());
    EXPECT_EQ(controller->totalCount(), 5);
    // Three periods of the stopped timer; the only scan recorded stays the one from the
    // constructor.
    QTest::qWait(60);
    EXPECT_EQ(scans->scans.size(), 1);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ControllerTest, PortsOfPidIgnoresFiltersAndKeepsScanOrder)
{
    finishScan(sample());
    controller->toggleProtocol(false, false);
    // Pid 20 owns 443 and 80. The scan lists 443 first while the view sorts 80 first, so the order
    // below tells the two apart.
    const PortEntryList ports = controller->portsOfPid(20);
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0]->localPort, 443);
    EXPECT_EQ(ports[1]->localPort, 80);
    EXPECT_TRUE(controller->portsOfPid(999).isEmpty());
}

TEST(ControllerLifetime, DestroyedWhileAScanIsPending)
{
    auto fake = std::make_unique<FakeScanner>();
    // Keeps the scan's state alive after the controller and its scanner are destroyed, so the scan
    // can still be completed.
    const auto scans = fake->state();
    auto controller = std::make_unique<PortsController>(std::move(fake));
    controller.reset();
    // The scan completes after its controller is gone; the result must reach
    // no one (the sanitizer run catches a use after free here).
    EXPECT_TRUE(scans->completeScan(PortEntryList{}));
    // Gives a delivery that might still be queued for the destroyed controller the chance to run.
    QTest::qWait(20);
}

TEST_F(ControllerTest, ClosedConnectionRefreshesAndItsOutcomeWaitsForTheRefresh)
{
    finishScan(sample());
    // This and the next entry serve the loop only as marks for which case is meant; the records it
    // acts on are fetched in each round.
    const PortEntryPtr connection = controller->allEntries()[2];
    const PortEntryPtr other = controller->allEntries()[0];
    const struct {
        const char* what;
        PortEntryPtr selected;
        bool selectionKept;
    } cases[] = {
        {"the selected connection", connection, false},
        {"another than the selected", other, true},
    };
    for (const auto& c : cases) {
        rescan(sample());
        // Fetched after the rescan because the first round ends with this socket gone: its record
        // in the second round is a new object, and the earlier pointer would no longer be in the
        // list.
        const PortEntryPtr closing = controller->allEntries()[2];
        const PortEntryPtr selected = c.selected == connection ? closing : controller->allEntries()[0];
        controller->select(selected);

        QFuture<CloseOutcome> outcome = controller->closeConnection(closing);
        ASSERT_EQ(scans->closedEntries.last(), closing) << c.what;
        ASSERT_TRUE(scans->completeClose(CloseOutcome::closed));
        ASSERT_TRUE(waitFor([&] { return scans->pendingScans() == 1; })) << c.what;
        EXPECT_FALSE(outcome.isFinished()) << c.what;  // waits for the refresh
        // Only a selection on the closed connection is cleared, and that already before the
        // refresh ends. Terminating a process, by contrast, clears the selection without such a
        // choice.
        EXPECT_EQ(controller->selected() != nullptr, c.selectionKept) << c.what;

        PortEntryList fresh = sample();
        // Index 2 is the closed connection on port 80, which leaves four sockets.
        fresh.removeAt(2);
        finishScan(fresh);
        ASSERT_TRUE(waitFor([&] { return outcome.isFinished(); })) << c.what;
        EXPECT_EQ(outcome.result(), CloseOutcome::closed) << c.what;
        EXPECT_EQ(controller->totalCount(), 4) << c.what;
    }
}

TEST_F(ControllerTest, CloseThatFailsChangesNothing)
{
    finishScan(sample());
    const PortEntryPtr connection = controller->allEntries()[2];
    controller->select(connection);
    QSignalSpy spy(controller.get(), &PortsController::changed);

    // As with terminations, a refusal is a normal result, and it neither clears the selection nor
    // starts a refresh.
    for (const CloseOutcome failure :
         {CloseOutcome::accessDenied, CloseOutcome::notFound, CloseOutcome::notSupported}) {
        QFuture<CloseOutcome> outcome = controller->closeConnection(connection);
        ASSERT_TRUE(scans->completeClose(failure));
        ASSERT_TRUE(waitFor([&] { return outcome.isFinished(); }));
        EXPECT_EQ(outcome.result(), failure);
    }

    // An error thrown by the scanner reaches the caller through result(), with its message
    // unchanged.
    QFuture<CloseOutcome> broken = controller->closeConnection(connection);
    ASSERT_TRUE(scans->failClose(QStringLiteral("функция SetTcpEntry не найдена")));
    ASSERT_TRUE(waitFor([&] { return broken.isFinished(); }));
    try {
        broken.result();
        ADD_FAILURE() << "the error did not reach the caller";
    } catch (...) {
        EXPECT_EQ(errorMessage(std::current_exception()),
                  QStringLiteral("функция SetTcpEntry не найдена"));
    }

    // Four attempts, three refused and one broken, and not one signal.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(controller->selected(), connection);
    EXPECT_EQ(scans->pendingScans(), 0);
}

TEST_F(ControllerTest, KeepsTheProcessListOfTheLastSuccessfulScan)
{
    EXPECT_TRUE(controller->processes().isEmpty());
    ScanResult first;
    first.entries = sample();
    // Not derivable from the entries: 77 owns none of the sample sockets, while 10 owns one and is
    // not listed. The value without a number for 30 must be kept as such and not turned into zero.
    first.processes = {{20, 1000}, {30, std::nullopt}, {77, 5}};
    ASSERT_TRUE(scans->completeScan(std::move(first)));
    ASSERT_TRUE(waitFor([this] { return !controller->loading(); }));
    const QHash<quint32, std::optional<quint64>> expected{{20, 1000}, {30, std::nullopt}, {77, 5}};
    EXPECT_EQ(controller->processes(), expected);

    // A failed scan keeps it; the next success replaces it whole.
    controller->refresh();
    failScan(QStringLiteral("нет доступа"));
    EXPECT_EQ(controller->processes(), expected);
    rescan(sample());
    // The last result names no processes, and nothing of the earlier list is merged into it.
    EXPECT_TRUE(controller->processes().isEmpty());
}

// The traffic columns cost the system a question on every scan: asked while
// one of them shows, not while all three are hidden; showing one again
// fetches its figures at once. The port and the process cannot be hidden.
TEST_F(ControllerTest, ScansAskForTrafficOnlyWhileItsColumnsShow)
{
    finishScan({tcpEntry(80).traffic(10, 20), tcpEntry(443)});
    // The traffic columns show from the start, so the very first scan already asks.
    EXPECT_EQ(scans->scanRequests.last().traffic, true);

    for (const SortColumn column : {SortColumn::received, SortColumn::sent})
        controller->setColumnHidden(int(column), true);
    rescanOrFinish({tcpEntry(80)});
    EXPECT_TRUE(scans->scanRequests.last().traffic) << "the rate still shows";

    controller->setColumnHidden(int(SortColumn::rate), true);
    // The scan before is finished, so a refresh caused by hiding would be visible here as a
    // pending scan.
    EXPECT_EQ(scans->pendingScans(), 0) << "hiding asks for no scan";
    rescanOrFinish({tcpEntry(80)});
    EXPECT_FALSE(scans->scanRequests.last().traffic);
    // The three traffic columns by number, in ascending order. 8 is the sent column: once it shows
    // again, 7 and 9 are left.
    EXPECT_EQ(controller->hiddenColumnNumbers(), (QList<int>{7, 8, 9}));

    controller->setColumnHidden(int(SortColumn::sent), false);
    EXPECT_EQ(scans->pendingScans(), 1) << "showing a traffic column refreshes";
    EXPECT_TRUE(scans->scanRequests.last().traffic);
    finishScan({tcpEntry(80)});

    for (const SortColumn column : {SortColumn::localPort, SortColumn::process}) {
        // The request is ignored, so both columns go on showing.
        controller->setColumnHidden(int(column), true);
        EXPECT_FALSE(controller->shownColumns().isHidden(column));
    }
    // 42 is no column and must not end up in the list of hidden numbers.
    controller->setColumnHidden(42, true);
    EXPECT_EQ(controller->hiddenColumnNumbers(), (QList<int>{7, 9}));
}

TEST_F(ControllerTest, TrafficSortsBusiestFirstAndAHiddenSortColumnGivesWayToThePort)
{
    finishScan({tcpEntry(1).traffic(5, 0), tcpEntry(2).traffic(900, 0), tcpEntry(3).traffic(40, 0)});
    controller->sortBy(SortColumn::received);
    // The received column starts descending on its first click, unlike the state column, which
    // starts ascending. With 5, 900 and 40 received by ports 1, 2 and 3, the order is 2, 3, 1.
    EXPECT_FALSE(controller->ascending());
    std::vector<int> ports;
    for (const PortEntryPtr& e : controller->visibleEntries())
        ports.push_back(e->localPort);
    EXPECT_EQ(ports, (std::vector<int>{2, 3, 1}));

    // The list cannot stay sorted by a column nobody sees. It falls back to the port, ascending,
    // and does not take over the descending direction.
    controller->setColumnHidden(int(SortColumn::received), true);
    EXPECT_EQ(controller->sortColumn(), SortColumn::localPort);
    EXPECT_TRUE(controller->ascending());
}

// What keeps the sockets' history hears each scan's comparison on the scan's
// worker, before the event loop stores the scan.
TEST_F(ControllerTest, AScanListenerHearsEachComparisonOffTheLoop)
{
    // Plain numbers copied out of the scan, so the checks at the end do not depend on the entries
    // themselves.
    struct Heard {
        bool sincePrevious;
        QList<quint16> added;
        QList<quint16> closed;
        int entries;
        bool onTheLoop;
    };
    // Held by shared pointers that the listener copies, so they stay valid for a call on a worker
    // even if the test body has already ended.
    auto heard = std::make_shared<std::vector<Heard>>();
    auto mutex = std::make_shared<std::mutex>();
    QThread* loop = QThread::currentThread();
    // Set while the first scan is still pending, so that scan is heard as well.
    controller->setScanListener([heard, mutex, loop](const ScanChanges& changes, const PortEntryList& entries) {
        const auto ports = [](const PortEntryList& list) {
            QList<quint16> out;
            for (const PortEntryPtr& e : list)
                out.append(e->localPort);
            return out;
        };
        // The listener runs on a worker while the test's thread reads the same vector, so both
        // sides take the lock.
        const std::lock_guard lock(*mutex);
        heard->push_back({changes.sincePrevious, ports(changes.added), ports(changes.closed), int(entries.size()),
                          QThread::currentThread() == loop});
    });
    finishScan({tcpEntry(80), tcpEntry(443)});
    rescanOrFinish({tcpEntry(80), tcpEntry(8080)});

    const std::lock_guard lock(*mutex);
    // Exactly one call for each scan; being fatal, it also guards the indexing below.
    ASSERT_EQ(heard->size(), 2u);
    // The first scan is announced too, with its two entries but marked as having nothing to
    // compare with, so a listener can tell a starting point from real changes.
    EXPECT_FALSE((*heard)[0].sincePrevious);
    EXPECT_EQ((*heard)[0].entries, 2);
    EXPECT_TRUE((*heard)[1].sincePrevious);
    EXPECT_EQ((*heard)[1].added, QList<quint16>{8080});
    EXPECT_EQ((*heard)[1].closed, QList<quint16>{443});
    EXPECT_FALSE((*heard)[0].onTheLoop || (*heard)[1].onTheLoop);
}
