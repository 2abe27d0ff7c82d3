// SPDX-License-Identifier: MIT
// The home page in a real window over a fake scanner: header, status bar,
// error view, filter bar, details slot and the terminate flow.

#include <QSignalSpy>

#include "home_page/home_texts.h"
#include "home_window.h"

using namespace Qt::StringLiterals;

namespace tavrel::test {
namespace {

// nginx's start time: more than a JavaScript number holds exactly.
constexpr quint64 NginxStart = 133'000'000'000'000'123;

// Two TCP sockets of PID 321 and one UDP socket of PID 7. Many expected numbers below come from
// this mix: total 3, listening 2 (the established 443 is left out), processes 2, TCP 2 and UDP 1.
// Changing an entry here changes those texts.
PortEntryList threeSockets()
{
    return {tcpEntry(80, 321).process(u"nginx"_s).startTime(NginxStart),
            tcpEntry(443, 321).process(u"nginx"_s).tcp(TcpState::established).startTime(NginxStart),
            udpEntry(53, 7).process(u"dns"_s)};
}

// Lets queued work run; used only where nothing may happen.
void settle()
{
    // A fixed pause that keeps the event loop running. A check that something does happen should
    // poll with waitFor or qWaitFor instead, which ends as soon as the condition holds and reports
    // a timeout.
    QTest::qWait(100);
}

using HomePageTest = HomeWindowTest;

TEST_F(HomePageTest, BeforeTheFirstScan)
{
    // The fixture has already started one scan and nothing has answered it yet, so the page is
    // seen here while it loads.
    EXPECT_EQ(text(u"modeLine"_s), modeLineText(false));
    for (const QString& chip : {u"totalChip"_s, u"listeningChip"_s, u"processChip"_s})
        EXPECT_EQ(item(chip)->property("value").toString(), u"0"_s) << chip.toStdString();
    QQuickItem* refresh = item(u"refreshButton"_s);
    // Disabled because the first scan is still running; the spinner checked next tells the user
    // why.
    EXPECT_FALSE(refresh->property("actionEnabled").toBool());
    EXPECT_TRUE(waitShown(item(u"refreshButtonSpinner"_s)));
    EXPECT_EQ(text(u"shownText"_s), u"Показано: 0 из 0"_s);
    EXPECT_EQ(text(u"protocolCountsText"_s), u"TCP: 0   ·   UDP: 0"_s);
    EXPECT_EQ(text(u"updatedText"_s), QString());
    EXPECT_FALSE(item(u"updatedText"_s)->isVisible()) << "no good scan yet: no time to tell";
}

// A failed scan neither hides the rights nor leaves the user waiting for the
// next period: the error view offers a retry, and the status bar tells when
// the last good scan was.
TEST_F(HomePageTest, AfterAFailedScanTheRightsHoldAndRetryScansAgain)
{
    // Changing the fake here does not touch the page yet: the new value shows up at line
    // "modeLine" after the retry, while that second scan is still pending.
    fake->elevated = true;  // asked again with the next attempt
    ASSERT_TRUE(fake->failScan(u"netlink refused"_s));
    ASSERT_TRUE(waitFor([this] { return !controller->loading(); }));
    QQuickItem* retry = item(u"retryButton"_s);
    ASSERT_TRUE(waitShown(retry));
    EXPECT_FALSE(item(u"updatedText"_s)->isVisible());

    click(u"retryButton"_s);
    // The fixture's own first scan plus the retry.
    EXPECT_EQ(fake->scans.size(), 2);
    EXPECT_TRUE(controller->loading());
    EXPECT_FALSE(retry->property("actionEnabled").toBool()) << "no second scan while one runs";
    EXPECT_TRUE(item(u"retryButtonSpinner"_s)->isVisible());
    // The second scan has not been answered at this point, so the rights shown cannot come from
    // its result; they are taken when the attempt starts.
    EXPECT_EQ(text(u"modeLine"_s), modeLineText(true));
    ASSERT_TRUE(fake->failScan(u"netlink refused"_s));
    ASSERT_TRUE(waitFor([this] { return !controller->loading(); }));
    EXPECT_EQ(text(u"modeLine"_s), modeLineText(true)) << "a failed scan keeps the rights";
    EXPECT_TRUE(retry->property("actionEnabled").toBool());

    click(u"retryButton"_s);
    // The third attempt succeeds, which takes the error view out of the item tree: item() then
    // finds nothing, rather than a hidden item.
    landScan(threeSockets(), true);
    EXPECT_EQ(item(u"errorView"_s), nullptr);
    // Taken from the controller instead of the clock, so the expected text cannot be a second off.
    // The same string is used again after the next failure, to prove that a failed scan does not
    // move the time.
    const QString time = controller->lastUpdated()->toString(u"HH:mm:ss"_s);
    EXPECT_EQ(text(u"updatedText"_s), u"Обновлено в "_s + time + u" · за 12 мс"_s);

    controller->refresh();
    ASSERT_TRUE(fake->failScan(u"netlink refused"_s));
    ASSERT_TRUE(waitFor([this] { return item(u"errorView"_s) != nullptr; }));
    // The time and the duration are still those of the scan that landed; the wording alone changes
    // to say that this was the last good one.
    EXPECT_EQ(text(u"updatedText"_s), u"Последнее удачное обновление в "_s + time + u" · за 12 мс"_s);
    EXPECT_TRUE(item(u"updatedText"_s)->isVisible());
}

TEST_F(HomePageTest, AfterAScanTheHeaderAndStatusBarDescribeIt)
{
    landScan(threeSockets(), true);
    EXPECT_EQ(text(u"modeLine"_s), modeLineText(true));
    EXPECT_EQ(item(u"totalChip"_s)->property("value").toString(), u"3"_s);
    // TCP 80 and UDP 53 count as listening; TCP 443 is established and does not.
    EXPECT_EQ(item(u"listeningChip"_s)->property("value").toString(), u"2"_s);
    EXPECT_EQ(item(u"processChip"_s)->property("value").toString(), u"2"_s);
    EXPECT_TRUE(item(u"refreshButton"_s)->property("actionEnabled").toBool());
    EXPECT_FALSE(item(u"refreshButtonSpinner"_s)->isVisible());
    EXPECT_EQ(text(u"protocolCountsText"_s), u"TCP: 2   ·   UDP: 1"_s);
    const QString time = controller->lastUpdated()->toString(u"HH:mm:ss"_s);
    EXPECT_EQ(text(u"updatedText"_s), u"Обновлено в "_s + time + u" · за 12 мс"_s);

    click(u"chipUdp"_s);
    // The click switches UDP off, which hides port 53 and leaves ports 80 and 443 of the three.
    EXPECT_EQ(text(u"shownText"_s), u"Показано: 2 из 3"_s);
    EXPECT_EQ(text(u"protocolCountsText"_s), u"TCP: 2   ·   UDP: 1"_s) << "counts ignore the filters";
}

TEST_F(HomePageTest, StatChipCrossFadesOnlyWhenItsTextChanges)
{
    QQuickItem* total = item(u"totalChip"_s);
    QQuickItem* processes = item(u"processChip"_s);
    landScan(threeSockets());
    // Both chips went from 0 to their first real value, 3 and 2, which is one fade each.
    EXPECT_EQ(total->property("crossFades").toInt(), 1);
    EXPECT_EQ(processes->property("crossFades").toInt(), 1);

    // Another socket of a known process: the total changes, the process count not.
    controller->refresh();
    // The fourth socket belongs to PID 321, which is already counted: the total goes from 3 to 4
    // while the processes stay at 2.
    landScan(threeSockets() << tcpEntry(8080, 321).process(u"nginx"_s));
    EXPECT_EQ(total->property("crossFades").toInt(), 2);
    EXPECT_EQ(total->property("value").toString(), u"4"_s);
    EXPECT_EQ(processes->property("crossFades").toInt(), 1);
}

TEST_F(HomePageTest, RefreshButtonStartsAScanOnlyWhileIdle)
{
    QQuickItem* refresh = item(u"refreshButton"_s);
    ASSERT_TRUE(waitShown(refresh));
    // Pressed during the first scan: it shrinks, but no second scan starts.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre(refresh));
    // Press and release are sent apart, unlike in click(), so that the pressed state can be read
    // in between.
    EXPECT_TRUE(refresh->property("pressed").toBool());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre(refresh));
    settle();
    // The one scan is the fixture's own. Without the pause a scan queued by the release could go
    // unnoticed.
    EXPECT_EQ(fake->scans.size(), 1);

    landScan(threeSockets());
    click(u"refreshButton"_s);
    EXPECT_EQ(fake->scans.size(), 2);
    EXPECT_TRUE(controller->loading());
    EXPECT_TRUE(item(u"refreshButtonSpinner"_s)->isVisible());
}

// An automatic refresh works unseen while it is quick; one that takes long,
// and every one the user asks for, shows on the refresh button.
TEST_F(HomePageTest, AnAutomaticRefreshShowsOnlyOnceItTakesLong)
{
    landScan(threeSockets());
    QQuickItem* refresh = item(u"refreshButton"_s);
    QQuickItem* spinner = item(u"refreshButtonSpinner"_s);
    // Called on the controller directly, a refresh is a quiet one: loading() turns true at once,
    // while refreshShown() stays false until the scan has run for a while.
    controller->refresh();  // as the auto-refresh timer does
    EXPECT_TRUE(controller->loading());
    EXPECT_FALSE(controller->refreshShown());
    // The button has to stay usable during a quiet refresh, because the click further down relies
    // on it to bring the running scan into view.
    EXPECT_TRUE(refresh->property("actionEnabled").toBool());
    EXPECT_FALSE(spinner->isVisible());
    // The fake answers when the test tells it to, so the scan stays open for as long as the delay
    // needs to run out.
    ASSERT_TRUE(waitFor([this] { return controller->refreshShown(); })) << "after a moment";
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(refresh->property("actionEnabled").toBool());
    landScan(threeSockets());
    EXPECT_FALSE(spinner->isVisible());

    // Asked for while a quiet one runs: that one shows at once, and no second
    // scan starts.
    controller->refresh();
    // A quiet scan is already running. The click turns refreshShown() on without the delay and
    // joins that scan.
    click(u"refreshButton"_s);
    EXPECT_TRUE(controller->refreshShown());
    EXPECT_TRUE(spinner->isVisible());
    // The first scan and the two started by refresh(); the click added none.
    EXPECT_EQ(fake->scans.size(), 3);
}

// A refresh that finds the same sockets draws nothing but the time it landed
// in the status bar: no spinner, no fades, no row redrawn.
TEST_F(HomePageTest, ARefreshThatChangesNothingDrawsAtMostItsTime)
{
    // With the timer off, the refreshes in the loop below are the ones whose frames are counted.
    controller->setAutoRefreshSeconds(0);
    landScan(threeSockets());
    long frames = 0;
    // With a threaded render loop frameSwapped comes from the render thread. Passing the window as
    // context delivers the lambda in the window's own thread, so the plain counter is not written
    // from two threads.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    // The entrances play out first.
    const auto drawsNothingFor = [&frames](int ms) {
        // Compares the counter around a wait that keeps events running; a single frame within the
        // wait makes the answer false.
        const long before = frames;
        QTest::qWait(ms);
        return frames == before;
    };
    // Each poll itself lasts 400 ms, and it is repeated until one such stretch passes without a
    // frame. Frames of the entrances would otherwise be charged to the refreshes.
    ASSERT_TRUE(waitFor([&] { return drawsNothingFor(400); })) << "the window never came to rest";

    frames = 0;
    constexpr int refreshes = 4;
    for (int i = 0; i < refreshes; ++i) {
        controller->refresh();
        landScan(threeSockets());
        // Leaves time for a fade or a spinner, if one was wrongly started, to draw its several
        // frames and push the count over the limit.
        QTest::qWait(300);
    }
    // An upper bound, not an exact count: the time is shown in whole seconds and the rounds are
    // about 300 ms apart, so some rounds may leave even that text unchanged.
    EXPECT_LE(frames, refreshes) << "at most one frame a refresh, for the time";
}

TEST_F(HomePageTest, ErrorViewTakesTheTablesPlaceUntilAScanSucceeds)
{
    landScan(threeSockets());
    EXPECT_EQ(item(u"errorView"_s), nullptr);

    controller->select(controller->visibleEntries().at(0));
    QQuickItem* slot = item(u"detailsSlot"_s);
    // The slot slides open, so its full width is waited for before the failure is provoked;
    // otherwise a later width of 380 could not tell staying open from still opening.
    ASSERT_TRUE(QTest::qWaitFor([slot] { return slot->width() == 380; }));

    controller->refresh();
    ASSERT_TRUE(fake->failScan(u"GetExtendedTcpTable not found"_s));
    ASSERT_TRUE(waitFor([this] { return item(u"errorView"_s) != nullptr; }));
    // The table is hidden but stays in the item tree, unlike the error view, which does not exist
    // until it is needed.
    ASSERT_NE(item(u"portsTable"_s), nullptr);
    EXPECT_FALSE(item(u"portsTable"_s)->isVisible());
    // Gives a closing transition, if the failure started one, time to show in the width.
    settle();
    EXPECT_EQ(slot->width(), 380) << "the details panel stays open";
    EXPECT_EQ(text(u"errorMessage"_s), u"Не удалось получить таблицу сокетов: GetExtendedTcpTable not found"_s);
    EXPECT_EQ(item(u"totalChip"_s)->property("value").toString(), u"3"_s) << "counts keep the last scan";

    controller->refresh();
    landScan(threeSockets());
    EXPECT_EQ(item(u"errorView"_s), nullptr);
    EXPECT_TRUE(item(u"portsTable"_s)->isVisible());
}

TEST_F(HomePageTest, SearchFieldSendsEveryEditAndClears)
{
    landScan(threeSockets());
    QQuickItem* field = item(u"searchField"_s);
    click(u"searchField"_s);
    // Key events go to the item with focus, so the keys sent below reach the field only if the
    // click focused it.
    ASSERT_TRUE(field->hasActiveFocus());
    EXPECT_FALSE(item(u"clearSearchButton"_s)->isVisible());

    QTest::keyClick(window, Qt::Key_Space);
    // The query is kept exactly as typed, blanks included, yet a lone space filters nothing out:
    // all three sockets stay visible.
    EXPECT_EQ(controller->query(), u" "_s);
    EXPECT_TRUE(item(u"clearSearchButton"_s)->isVisible()) << "a lone space still shows the clear button";
    EXPECT_EQ(controller->visibleCount(), 3);

    QTest::keyClick(window, 'n');
    EXPECT_EQ(controller->query(), u" n"_s) << "every edit goes out at once";
    QTest::keyClick(window, 'g');
    EXPECT_EQ(controller->query(), u" ng"_s);
    // The leading space does not spoil the match. The letters "ng" occur in nginx but not in dns,
    // which leaves the two sockets of PID 321.
    EXPECT_EQ(controller->visibleCount(), 2);

    // Created after the typing, so it counts the signals of the clear button alone.
    QSignalSpy changes(controller.get(), &PortsController::changed);
    click(u"clearSearchButton"_s);
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_EQ(controller->query(), QString());
    // Two signals here would mean that the button cleared the query and the emptied field then
    // sent its own edit as well.
    EXPECT_EQ(changes.count(), 1) << "emptying the field is no edit of its own";
    EXPECT_FALSE(item(u"clearSearchButton"_s)->isVisible());
    EXPECT_EQ(controller->visibleCount(), 3);
}

// One filter chip, the controller's getter for its flag and the flag's value at start. Holding the
// getter as a member pointer lets one test body serve the whole set.
struct ChipCase {
    const char* objectName;
    bool (PortsController::*flag)() const;
    bool initial;
};

class FilterChipTest : public HomeWindowTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(FilterChipTest, ClickAsksForTheNegation)
{
    const ChipCase& c = GetParam();
    const QString name = QString::fromLatin1(c.objectName);
    landScan(threeSockets());
    QQuickItem* chip = item(name);
    // The smart pointer has no ->* operator, so it is dereferenced first; the outer parentheses
    // are needed because a call binds tighter than .* does.
    ASSERT_EQ(((*controller).*c.flag)(), c.initial);
    EXPECT_EQ(chip->property("active").toBool(), c.initial);

    click(name);
    EXPECT_EQ(((*controller).*c.flag)(), !c.initial);
    EXPECT_EQ(chip->property("active").toBool(), !c.initial);
    // The second click must lead back to the start value. A chip that sent a fixed value instead
    // of the negation would pass the first click and fail here.
    click(name);
    EXPECT_EQ(((*controller).*c.flag)(), c.initial);
}

// The object names double as test name suffixes, so they must be unique and hold nothing but
// characters that GoogleTest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Chips, FilterChipTest,
                         ::testing::Values(ChipCase{"chipTcp", &PortsController::showTcp, true},
                                           ChipCase{"chipUdp", &PortsController::showUdp, true},
                                           ChipCase{"chipIpV4", &PortsController::showIpV4, true},
                                           ChipCase{"chipIpV6", &PortsController::showIpV6, true},
                                           ChipCase{"chipListening", &PortsController::onlyListening, false}),
                         [](const auto& info) { return std::string(info.param.objectName); });

TEST_F(HomePageTest, TogglingOneChipKeepsTheOtherOfItsGroup)
{
    landScan(threeSockets());
    // Both chips of the protocol group may be off together: the second click does not switch the
    // first chip back on, and the list is simply empty.
    click(u"chipTcp"_s);
    click(u"chipUdp"_s);
    EXPECT_FALSE(controller->showTcp());
    EXPECT_FALSE(controller->showUdp());
    EXPECT_EQ(controller->visibleCount(), 0);
    click(u"chipIpV6"_s);
    EXPECT_TRUE(controller->showIpV4());
    EXPECT_FALSE(controller->showIpV6());
}

TEST_F(HomePageTest, IntervalSelectorSetsThePeriodEvenWhenSelected)
{
    landScan(threeSockets());
    QQuickItem* pulse = item(u"autoRefreshPulse"_s);
    EXPECT_FALSE(pulse->property("active").toBool());

    click(u"interval5"_s);
    EXPECT_EQ(controller->autoRefreshSeconds(), 5);
    EXPECT_TRUE(pulse->property("active").toBool());

    // The period is already 5 here, so the value cannot show whether the click got through. The
    // signal can: the controller reports a change even when the same period is set.
    QSignalSpy changes(controller.get(), &PortsController::changed);
    click(u"interval5"_s);
    EXPECT_EQ(changes.count(), 1) << "the selected period is set again";
    EXPECT_EQ(controller->autoRefreshSeconds(), 5);

    click(u"interval0"_s);
    EXPECT_EQ(controller->autoRefreshSeconds(), 0);
    EXPECT_FALSE(pulse->property("active").toBool());
    EXPECT_FALSE(item(u"pulseGlow"_s)->isVisible());
}

TEST_F(HomePageTest, ScrollThumbIsBrightOnlyUnderThePointer)
{
    PortEntryList many;
    // 80 rows, ports 1000 to 1079, are more than the list can show at once, so there is something
    // to scroll and the thumb appears.
    for (quint16 port = 1000; port < 1080; ++port)
        many.append(tcpEntry(port));
    landScan(many);
    QQuickItem* thumb = item(u"scrollThumb"_s);
    ASSERT_TRUE(waitShown(thumb));
    // Reads the colour anew on each call, because it is animated; hence the polling with a
    // tolerance of 0.01 below.
    const auto alpha = [thumb] { return thumb->property("color").value<QColor>().alphaF(); };
    EXPECT_NEAR(alpha(), 0.28, 0.01);

    QTest::mouseMove(window, centre(thumb));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(alpha() - 0.60) < 0.01; }));

    // On the bar below the thumb, off the thumb itself.
    const QPoint belowThumb = thumb->mapToScene(QPointF(thumb->width() / 2, thumb->height() + 30)).toPoint();
    QTest::mouseMove(window, belowThumb);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(alpha() - 0.28) < 0.01; }));

    // Dragged: bright while the pointer stays on the thumb, dim once it
    // leaves to the side; the drag itself still scrolls.
    QQuickItem* bar = thumb->parentItem();
    // Fixed before the drag. The thumb moves away under the pointer, so the later positions are
    // offsets from this first grip and not from the thumb's current centre.
    const QPoint grip = centre(thumb);
    QTest::mouseMove(window, grip);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(window, grip + QPoint(0, 20));
    // The position starts at 0, the top of the list, so any value above it proves that dragging 20
    // pixels down scrolled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->property("position").toDouble() > 0; }));
    EXPECT_NEAR(alpha(), 0.60, 0.01);
    // 200 pixels to the left with the button still held: the pointer is off the thumb although the
    // drag goes on, and the brightness follows the pointer.
    QTest::mouseMove(window, grip + QPoint(-200, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(alpha() - 0.28) < 0.01; }));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grip + QPoint(-200, 40));
}

TEST_F(HomePageTest, ExitEndsWithCodeZeroEvenDuringAScan)
{
    // The fixture's first scan is left unanswered for the whole test, so the exit is asked for
    // while work is pending.
    ASSERT_TRUE(controller->loading());
    // QQmlEngine emits exit with a code for Qt.exit(), but a different signal, quit, for
    // Qt.quit(); the spy therefore also pins down which of the two the button uses.
    QSignalSpy exits(engine.get(), &QQmlEngine::exit);
    click(u"exitButton"_s);
    ASSERT_EQ(exits.count(), 1);
    EXPECT_EQ(exits.first().first().toInt(), 0);
}

TEST_F(HomePageTest, DetailsSlotOpensAndClosesWithTheSelection)
{
    landScan(threeSockets());
    QQuickItem* slot = item(u"detailsSlot"_s);
    EXPECT_EQ(slot->width(), 0);

    controller->select(controller->visibleEntries().at(0));
    // The target width can be read while the slot is still opening, so the wait below compares
    // with it rather than with the current width.
    const double open = slot->property("naturalWidth").toDouble();
    EXPECT_EQ(open, 380);
    ASSERT_TRUE(QTest::qWaitFor([slot, open] { return slot->width() == open; }));

    // Moving the selection runs no transition of the slot.
    controller->select(controller->visibleEntries().at(2));
    // Read directly after the selection moved: a restarted transition would have put the progress
    // below 1. The width is checked again after a pause, in case one starts late.
    EXPECT_EQ(slot->property("progress").toDouble(), 1.0);
    settle();
    EXPECT_EQ(slot->width(), open);

    controller->clearSelection();
    ASSERT_TRUE(QTest::qWaitFor([slot] { return slot->width() == 0; }));
}

TEST_F(HomePageTest, StatusBarNamesTheTablesAPartialScanCouldNotRead)
{
    EXPECT_EQ(text(u"unreadTablesText"_s), QString());
    ScanResult partial;
    partial.entries = threeSockets();
    partial.unreadTables = {u"TCP IPv6"_s, u"UDP IPv6"_s};
    // Answered through the fake itself, since the result has to carry the names of the unread
    // tables next to its sockets. Such a scan still counts as successful.
    ASSERT_TRUE(fake->completeScan(partial));
    ASSERT_TRUE(waitFor([this] { return !controller->loading(); }));
    EXPECT_EQ(text(u"unreadTablesText"_s), u"не прочитано: TCP IPv6, UDP IPv6"_s);
    controller->refresh();
    landScan(threeSockets());
    // The note belongs to one scan: the next complete one removes it.
    EXPECT_EQ(text(u"unreadTablesText"_s), QString());
}

TEST_F(HomePageTest, StatusBarCountsWhatTheLastRefreshChanged)
{
    QQuickItem* changes = item(u"scanChangesText"_s);
    ASSERT_NE(changes, nullptr);
    landScan(threeSockets());
    EXPECT_FALSE(changes->isVisible()) << "the first scan has nothing to compare with";

    controller->refresh();
    // mid(1) drops port 80, and ports 8443 and 9000 are added: one closed, two new, four sockets
    // in all.
    landScan(threeSockets().mid(1) + PortEntryList{tcpEntry(8443, 77), tcpEntry(9000, 77)});
    EXPECT_TRUE(changes->isVisible());
    EXPECT_EQ(text(u"scanChangesText"_s), u"за минуту: новых 2 · закрыто 1"_s);

    // A filter changes nothing on the machine, nor the counts of the refresh.
    controller->setOnlyListening(true);
    EXPECT_EQ(text(u"scanChangesText"_s), u"за минуту: новых 2 · закрыто 1"_s);

    // A refresh that changes nothing leaves the minute's sums as they were.
    controller->refresh();
    // Feeds the controller its own list back, so the comparison finds no difference. The text
    // still reads 2 and 1 because it sums over the last minute and not over the last refresh
    // alone.
    landScan(controller->allEntries());
    EXPECT_EQ(text(u"scanChangesText"_s), u"за минуту: новых 2 · закрыто 1"_s);
}

TEST_F(HomePageTest, RightsNoticeFollowsTheRights)
{
    QQuickItem* notice = item(u"rightsNotice"_s);
    // The expectation follows the text: where rightsNoticeText(false) is empty, the notice must
    // stay hidden even without the rights.
    EXPECT_EQ(notice->isVisible(), !rightsNoticeText(false).isEmpty()) << "the rights are known at start";
    landScan(threeSockets(), false);
    EXPECT_EQ(notice->isVisible(), !rightsNoticeText(false).isEmpty());
    EXPECT_EQ(text(u"rightsNoticeText"_s), rightsNoticeText(false));
    controller->refresh();
    landScan(threeSockets(), true);
    EXPECT_FALSE(notice->isVisible());
    // The filter bar moves up under the header again (once both entrances are over).
    QQuickItem* header = item(u"header"_s);
    QQuickItem* bar = item(u"filterBar"_s);
    ASSERT_TRUE(waitShown(bar));
    // Compares the header's bottom edge with the bar's top edge in window coordinates, to within
    // half a pixel. It is polled because items still sliding in give passing positions.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return qAbs(header->mapToScene(QPointF(0, header->height())).y() - bar->mapToScene(QPointF(0, 0)).y()) < 0.5;
    }));
}

TEST_F(HomePageTest, ProcessChipLimitsTheListUntilRemoved)
{
    landScan(threeSockets());
    QQuickItem* chip = item(u"processFilterChip"_s);
    EXPECT_FALSE(chip->isVisible());
    // The filter goes by PID 321, whose two sockets remain; the name serves the chip's label.
    controller->setProcessFilter(321, u"nginx"_s);
    ASSERT_TRUE(waitShown(chip));
    EXPECT_EQ(text(u"processChipText"_s), u"nginx (PID 321)"_s);
    EXPECT_EQ(text(u"shownText"_s), u"Показано: 2 из 3"_s);
    click(u"removeProcessFilter"_s);
    EXPECT_FALSE(controller->hasProcessFilter());
    EXPECT_FALSE(chip->isVisible());
    EXPECT_EQ(text(u"shownText"_s), u"Показано: 3 из 3"_s);
}

// Where each named item lies in the window.
QRectF sceneRect(QQuickItem* item)
{
    // A null item gives an empty rectangle at 0,0 instead of a crash. In the header check below
    // such a part fails by itself, as its left edge of 0 is not beyond the running right edge.
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

TEST_F(HomePageTest, TogglingAChipOrAPeriodMovesNothingElse)
{
    landScan(threeSockets());
    const QStringList names{u"searchField"_s, u"chipTcp"_s, u"chipUdp"_s, u"chipIpV4"_s, u"chipIpV6"_s,
                            u"chipListening"_s, u"interval0"_s, u"interval2"_s, u"interval5"_s, u"interval15"_s};
    // The last period button being shown means that the row is laid out; places taken earlier
    // could still shift on their own.
    ASSERT_TRUE(waitShown(item(u"interval15"_s)));
    auto places = [&] {
        QList<QRectF> rects;
        for (const QString& name : names)
            rects.append(sceneRect(item(name)));
        return rects;
    };
    const QList<QRectF> before = places();
    // The clicks add up, and each result is compared with the places from before the first click,
    // so a small shift cannot hide by building up step by step.
    for (const QString& name : {u"chipTcp"_s, u"chipIpV6"_s, u"chipListening"_s, u"interval2"_s, u"interval15"_s}) {
        click(name);
        EXPECT_EQ(places(), before) << name.toStdString();
    }
}

struct WindowSize {
    QSize size;
    // Whether the header and the filter bar take their compact forms; not
    // asked where it depends on the font.
    std::optional<bool> compact;
};

class WindowSizeTest : public HomeWindowTest, public ::testing::WithParamInterface<WindowSize> {};

TEST_P(WindowSizeTest, HeaderAndFilterBarFitWithTheWholeSearchHint)
{
    const QSize size = GetParam().size;
    window->resize(size);
    landScan(threeSockets());
    // Brings up the process chip, which makes the row of chips longer and is also the right end of
    // the chips measured below.
    controller->setProcessFilter(321, u"nginx"_s);
    // The window system may apply a resize later, so the layout is measured after the window
    // reports the new size.
    ASSERT_TRUE(QTest::qWaitFor([this, size] { return window->size() == size; }));
    ASSERT_TRUE(waitShown(item(u"intervalSelector"_s)));

    // The header's parts, left to right, apart and inside the window.
    QQuickItem* header = item(u"header"_s);
    ASSERT_NE(header, nullptr);
    if (GetParam().compact)
        EXPECT_EQ(header->property("compact").toBool(), *GetParam().compact);
    const QStringList headerParts{u"modeLine"_s, u"totalChip"_s, u"listeningChip"_s, u"processChip"_s,
                                  u"historyButton"_s, u"exportButton"_s, u"refreshButton"_s, u"exitButton"_s};
    // Carries the right edge of the previous part. Each part must start beyond it, which checks
    // the order and the gaps in a single pass.
    qreal right = 0;
    for (const QString& name : headerParts) {
        const QRectF place = sceneRect(item(name));
        EXPECT_GT(place.left(), right) << name.toStdString();
        right = place.right();
    }
    EXPECT_LE(right, window->width() - 16);

    // The filter bar: its parts apart and inside, on two rows where narrow.
    QQuickItem* bar = item(u"filterBar"_s);
    ASSERT_NE(bar, nullptr);
    if (GetParam().compact)
        EXPECT_EQ(bar->property("wrapped").toBool(), *GetParam().compact);
    const QRectF search = sceneRect(item(u"searchField"_s));
    // Spans from the first protocol chip to the process chip, so the chips between them are
    // covered without being named.
    const QRectF chips = sceneRect(item(u"chipTcp"_s)).united(sceneRect(item(u"processFilterChip"_s)));
    const QRectF periods = sceneRect(item(u"intervalSelector"_s));
    // The three areas are compared pair by pair and not from left to right, because on a narrow
    // window the bar wraps and its parts lie on two rows.
    EXPECT_FALSE(search.intersects(chips));
    EXPECT_FALSE(chips.intersects(periods));
    EXPECT_FALSE(search.intersects(periods));
    EXPECT_LE(periods.right(), window->width() - 16);
    EXPECT_LE(chips.right(), window->width() - 16);

    // The hint is whole: its text is not cut short.
    const QString hint = u"Порт, процесс, PID, адрес, служба…"_s;
    QQuickItem* placeholder = nullptr;
    // The hint is a child item of the field, found here by its text. A changed wording therefore
    // fails at the null check below and not at the width.
    for (QQuickItem* child : item(u"searchField"_s)->childItems()) {
        if (child->property("text").toString() == hint)
            placeholder = child;
    }
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_FALSE(placeholder->property("truncated").toBool());
    // implicitWidth is what the whole text needs; it must fit in the width that the field gives
    // it.
    EXPECT_LE(placeholder->property("implicitWidth").toReal(), placeholder->width());
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizeTest,
                         ::testing::Values(WindowSize{QSize(900, 600), true}, WindowSize{QSize(1360, 820), std::nullopt},
                                           WindowSize{QSize(1920, 1080), false}),
                         [](const auto& info) {
                             // Yields names such as 900x600, made of letters and digits as
                             // GoogleTest wants them.
                             return std::to_string(info.param.size.width()) + "x"
                                 + std::to_string(info.param.size.height());
                         });

// Each test starts with nginx selected and the confirmation dialog fully open, so the bodies begin
// with the user's answer.
class TerminateFlowWindowTest : public HomeWindowTest {
protected:
    void SetUp() override
    {
        // The base must run first: it provides the window, the controller and the pending scan
        // that landScan() answers.
        HomeWindowTest::SetUp();
        landScan(threeSockets());
        // The visible order is not the scan's order: port 80 stands first in threeSockets() but at
        // index 1 here. The PID check below guards this.
        controller->select(controller->visibleEntries().at(1));  // nginx on port 80
        ASSERT_EQ(controller->selected()->pid, 321u);
        // What the panel's terminate button and the row menu's item call.
        ASSERT_TRUE(requestTerminate());
        // Looked up with findChild and kept as a QObject, because a popup of Qt Quick Controls is
        // not an Item.
        dialog = item(u"homePage"_s)->findChild<QObject*>(u"confirmDialog"_s);
        ASSERT_NE(dialog, nullptr);
        // A popup reports opened once its enter transition is over; clicks sent earlier could meet
        // a dialog that is still moving.
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog->property("opened").toBool(); }));
    }

    bool closed() const
    {
        // Waits until the exit transition has ended, as the popup stays visible during it. Returns
        // false if the time runs out.
        return QTest::qWaitFor([this] { return !dialog->property("visible").toBool(); });
    }

    bool requestTerminate()
    {
        QObject* selection = item(u"homePage"_s)->findChild<QObject*>(u"selection"_s);
        bool asked = false;
        // Three things must hold: the object exists, the call could be made, and the method itself
        // answered true. The stated bool return type has to match the method's for the call to
        // work.
        return selection && QMetaObject::invokeMethod(selection, "requestTerminate", Q_RETURN_ARG(bool, asked))
            && asked;
    }

    // Not owned: it lives in the page's object tree and is set anew by SetUp().
    QObject* dialog = nullptr;
};

TEST_F(TerminateFlowWindowTest, DialogNamesTheProcess)
{
    EXPECT_EQ(text(u"confirmTitle"_s), u"Завершить процесс?"_s);
    EXPECT_EQ(text(u"dialogConfirm"_s), u"Завершить"_s);
    EXPECT_EQ(text(u"dialogCancel"_s), u"Отмена"_s);
    EXPECT_EQ(text(u"confirmText"_s),
              u"nginx (PID 321) будет закрыт принудительно.\nНесохранённые данные этого приложения будут потеряны."_s);
}

TEST_F(TerminateFlowWindowTest, ConfirmedAndEnded)
{
    click(u"dialogConfirm"_s);
    ASSERT_TRUE(closed());
    ASSERT_EQ(fake->killedPids, QList<qint64>{321});
    // The start time must survive exactly, so that the right process is ended. As a double it
    // would be rounded to a multiple of 16: 133000000000000123 would arrive as 133000000000000128
    // and fail here.
    EXPECT_EQ(fake->killedStartTimes, QList<std::optional<quint64>>{NginxStart});
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::terminated));
    // A successful termination makes the controller scan again by itself; the test answers that
    // scan with a list that no longer holds nginx.
    ASSERT_TRUE(waitFor([this] { return fake->pendingScans() == 1; }));
    landScan({udpEntry(53, 7).process(u"dns"_s)});
    ASSERT_TRUE(waitFor([this] { return item(u"toasts"_s)->property("showing").toBool(); }));
    EXPECT_EQ(text(u"toastText"_s), u"Процесс nginx завершён"_s);
    // The selected socket is gone from the new list, and the selection goes with it.
    EXPECT_FALSE(controller->hasSelection());
}

TEST_F(TerminateFlowWindowTest, ConfirmedAndRefused)
{
    click(u"dialogConfirm"_s);
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::accessDenied));
    ASSERT_TRUE(waitFor([this] { return item(u"toasts"_s)->property("showing").toBool(); }));
    EXPECT_EQ(text(u"toastText"_s), u"Не удалось завершить nginx. Скорее всего нужны права администратора."_s);
    // The process still runs, so its socket stays selected and the user can try again.
    EXPECT_TRUE(controller->hasSelection());
}

TEST_F(TerminateFlowWindowTest, ConfirmedButAnotherProcessHasThePid)
{
    click(u"dialogConfirm"_s);
    // The PID is in use but by a different process; this outcome has its own text, apart from the
    // one about missing rights.
    ASSERT_TRUE(fake->completeKill(TerminateOutcome::notSameProcess));
    ASSERT_TRUE(waitFor([this] { return item(u"toasts"_s)->property("showing").toBool(); }));
    EXPECT_EQ(text(u"toastText"_s),
              u"Не удалось завершить nginx: под этим PID теперь работает другой процесс."_s);
}

TEST_F(TerminateFlowWindowTest, TerminationErrorShowsNoNotification)
{
    click(u"dialogConfirm"_s);
    // An error of the call itself, as opposed to an outcome such as accessDenied, which does bring
    // up a notification.
    ASSERT_TRUE(fake->failKill(u"TerminateProcess not found"_s));
    settle();
    EXPECT_FALSE(item(u"toasts"_s)->property("showing").toBool());
}

TEST_F(TerminateFlowWindowTest, CancelEscapeAndOutsideClickDoNothing)
{
    click(u"dialogCancel"_s);
    ASSERT_TRUE(closed());

    // That the request succeeds again shows that cancelling kept the selection.
    ASSERT_TRUE(requestTerminate());
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog->property("opened").toBool(); }));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(closed());

    ASSERT_TRUE(requestTerminate());
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog->property("opened").toBool(); }));
    // Eight pixels from the bottom left corner of the window, well away from the dialog.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(8, window->height() - 8));
    ASSERT_TRUE(closed());

    // One pause at the end covers all three ways of closing: a kill request queued by any of them
    // would have reached the fake by now.
    settle();
    EXPECT_TRUE(fake->killedPids.isEmpty());
    EXPECT_FALSE(item(u"toasts"_s)->property("showing").toBool());
}

}  // namespace
}  // namespace tavrel::test

namespace tavrel::test {
namespace {

TEST_F(HomePageTest, ToolkitTextsAreRussian)
{
    // The default locale, which Qt uses for formatting, is set apart from the translations checked
    // below, so both are tested.
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // The toolkit's own texts, from its translations: a standard button of
    // qtbase and a message of the QML engine.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Отмена"_s);
    // translate() returns the source text when it finds no translation, so a result that differs
    // from it proves that the QML engine's catalogue is loaded.
    EXPECT_NE(QCoreApplication::translate("QQmlImportDatabase", "module \"%1\" is not installed"),
              u"module \"%1\" is not installed"_s);
}

}  // namespace
}  // namespace tavrel::test
