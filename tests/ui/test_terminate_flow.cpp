// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <optional>

#include "fake_scanner.h"
#include "home_page/terminate_flow.h"
#include "state/ports_controller.h"

using namespace Qt::StringLiterals;

namespace tavrel {
namespace {

using test::FakeScanner;

// Lets queued continuations run; used only where nothing may happen.
void settle()
{
    // Ten waits of 5 ms return to the event loop again and again, so a continuation that queues
    // another one gets its turn too. Something that must not happen gives no condition to wait
    // for, hence a fixed time.
    for (int i = 0; i < 10; ++i)
        QTest::qWait(5);
}

// More than a JavaScript number holds exactly.
constexpr quint64 NginxStart = 133'000'000'000'000'123;

// The scanner belongs to the controller, while the test keeps its shared state in fake and answers
// scans and kills by hand. That makes the order of events exact: a kill stays pending until
// completeKill or failKill, a scan until completeScan.
class TerminateFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scanner = std::make_unique<FakeScanner>();
        // Taken before the move below, which leaves scanner null.
        fake = scanner->state();
        controller = std::make_unique<PortsController>(std::move(scanner));
        // One process with a known start time and one without, so both forms of the start time can
        // be tested.
        ASSERT_TRUE(fake->completeScan(PortEntryList{test::tcpEntry(80, 321).process(u"nginx"_s)
                                                         .startTime(NginxStart),
                                                     test::udpEntry(53, 7).process(u"dns"_s)}));
        ASSERT_TRUE(test::waitFor([&] { return !controller->loading(); }));
        // The tests count on nginx, PID 321, being the first entry and dns, PID 7, the last.
        controller->select(controller->allEntries().first());
        flow = std::make_unique<TerminateFlow>();
        flow->setController(controller.get());
        QObject::connect(flow.get(), &TerminateFlow::notificationRequested,
                         [this](const QString& text) { notifications.append(text); });
    }

    std::shared_ptr<FakeScanner::State> fake;
    std::unique_ptr<PortsController> controller;
    // Declared after controller, so it is destroyed first and its pointer to the controller does
    // not outlive the object.
    std::unique_ptr<TerminateFlow> flow;
    QStringList notifications;
};

TEST_F(TerminateFlowTest, NamesTheSelectedProcess)
{
    EXPECT_EQ(flow->selectedPid(), 321);
    EXPECT_EQ(flow->selectedName(), u"nginx"_s);
    // The start time travels as decimal text. As a double it would be rounded, since near 1.33e17
    // neighbouring doubles are 16 apart and the odd ending 123 would be lost.
    EXPECT_EQ(flow->selectedStartTime(), u"133000000000000123"_s);
    controller->select(controller->allEntries().last());
    // An entry without a start time gives an empty string, just as no selection does; only the PID
    // of -1 tells the two apart.
    EXPECT_EQ(flow->selectedStartTime(), QString());
    controller->clearSelection();
    EXPECT_EQ(flow->selectedPid(), -1);
    EXPECT_EQ(flow->selectedStartTime(), QString());
}

TEST_F(TerminateFlowTest, OnlyTheProcessWithTheSelectedStartIsEnded)
{
    flow->run(321, u"nginx"_s, flow->selectedStartTime());
    flow->run(7, u"dns"_s, QString());
    // Both requests reach the scanner at once, with neither kill answered yet. The empty start
    // time must arrive as nullopt, not as the number 0.
    EXPECT_EQ(fake->killedPids, (QList<qint64>{321, 7}));
    EXPECT_EQ(fake->killedStartTimes, (QList<std::optional<quint64>>{NginxStart, std::nullopt}));
}

TEST_F(TerminateFlowTest, EndedProcessIsReportedAfterTheRefresh)
{
    flow->run(321, u"nginx"_s, flow->selectedStartTime());
    ASSERT_EQ(fake->killedPids, QList<qint64>{321});
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::terminated));
    // The successful kill makes the controller scan again. That scan is held open here, so a
    // message sent too early would show up in the check after settle().
    ASSERT_TRUE(test::waitFor([&] { return fake->pendingScans() == 1; }));
    settle();
    EXPECT_TRUE(notifications.isEmpty()) << "reported before the refresh completed";
    ASSERT_TRUE(fake->completeScan(PortEntryList{test::udpEntry(53, 7).process(u"dns"_s)}));
    ASSERT_TRUE(test::waitFor([&] { return !notifications.isEmpty(); }));
    EXPECT_EQ(notifications, QStringList{u"Процесс nginx завершён"_s});
    // The refreshed list no longer holds PID 321, so the selection has gone with it.
    EXPECT_FALSE(controller->hasSelection());
}

TEST_F(TerminateFlowTest, FailureTellsWhy)
{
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
    for (const auto& c : cases) {
        // Each round expects exactly one message. The selection survives a failure, so
        // selectedStartTime() still names nginx in the next round.
        notifications.clear();
        flow->run(321, u"nginx"_s, flow->selectedStartTime());
        ASSERT_TRUE(fake->completeKill(c.outcome));
        ASSERT_TRUE(test::waitFor([&] { return !notifications.isEmpty(); }));
        EXPECT_EQ(notifications, QStringList{c.text});
        EXPECT_TRUE(controller->hasSelection());
        // Nothing was ended, so no refresh is asked for.
        EXPECT_EQ(fake->pendingScans(), 0);
    }
}

TEST_F(TerminateFlowTest, TerminationErrorShowsNothing)
{
    flow->run(321, u"nginx"_s, QString());
    // Here the kill itself ends in an error instead of delivering a TerminateOutcome, and that
    // path stays silent.
    ASSERT_TRUE(fake->failKill(u"TerminateProcess not found"_s));
    settle();
    EXPECT_TRUE(notifications.isEmpty());
}

TEST_F(TerminateFlowTest, OverlappingFlowsEachReportTheirOwnProcess)
{
    flow->run(321, u"nginx"_s, QString());
    flow->run(7, u"dns"_s, QString());
    // Two kills are pending, and they are answered in the order they were started: the first
    // answer belongs to nginx, the second to dns. A flow that kept only the latest name would
    // report dns twice.
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::accessDenied));
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::notFound));
    ASSERT_TRUE(test::waitFor([&] { return notifications.size() == 2; }));
    EXPECT_TRUE(notifications[0].contains(u"nginx"_s));
    EXPECT_TRUE(notifications[1].contains(u"dns"_s));
}

TEST_F(TerminateFlowTest, OutcomeAfterThePageIsGoneIsDropped)
{
    flow->run(321, u"nginx"_s, QString());
    // Destroyed while the kill is pending. The controller and the fake live on, so the outcome
    // still arrives with no flow left to report it.
    flow.reset();
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::accessDenied));
    settle();
    EXPECT_TRUE(notifications.isEmpty());
}

TEST_F(TerminateFlowTest, WithoutControllerNothingStarts)
{
    flow->setController(nullptr);
    flow->run(321, u"nginx"_s, QString());
    EXPECT_TRUE(fake->killedPids.isEmpty());
}

}  // namespace
}  // namespace tavrel
