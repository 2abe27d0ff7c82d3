// SPDX-License-Identifier: MIT
// The ring of the last ten minutes' scan figures, its series and its texts.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <vector>

#include "state/activity_log.h"

using namespace tavrel;

namespace {

// Stands for an unknown value in a series. NaN compares unequal even to itself, so lists that hold
// it can't be compared directly and go through shown() first.
constexpr double gap = std::numeric_limits<double>::quiet_NaN();

// The listener count is derived as a tenth of the sockets, and the rate is unknown unless a test
// gives one.
ActivityPoint pointAt(qint64 atMs, int sockets, double rate = gap)
{
    return {atMs, sockets, sockets / 10, rate};
}

// The series as plain numbers, NaN written as -1 so that lists compare.
std::vector<double> shown(const QList<double>& values)
{
    std::vector<double> out;
    for (double v : values)
        out.push_back(std::isnan(v) ? -1 : v);
    return out;
}

QList<double> socketsOf(const ActivityRing& ring)
{
    return ring.series([](const ActivityPoint& p) { return p.sockets; });
}

}  // namespace

TEST(ActivityRing, KeepsTheNewestPointsOncePastItsCapacity)
{
    ActivityRing ring;
    // Fifty points too many push out sockets 0 to 49, so the oldest one left is 50 and the newest
    // is capacity + 49.
    const int added = ActivityRing::capacity + 50;
    for (int i = 0; i < added; ++i)
        ring.add(pointAt(i * 1000, i));
    ASSERT_EQ(ring.size(), ActivityRing::capacity);
    EXPECT_EQ(ring.at(0).sockets, 50) << "the oldest left, in order";
    EXPECT_EQ(ring.at(ActivityRing::capacity - 1).sockets, added - 1);
    for (int i = 1; i < ring.size(); ++i)
        ASSERT_EQ(ring.at(i).sockets, ring.at(i - 1).sockets + 1) << "at " << i;
    // One point a second for ten minutes fills it exactly.
    EXPECT_EQ(ring.windowSize(), ActivityRing::capacity);
}

TEST(ActivityRing, SeriesCoverTheTenMinutesBeforeTheNewestPoint)
{
    const qint64 minute = 60'000;
    // A scan a minute for ten minutes, the first `firstAt` ms after the start.
    const auto minutes = [minute](qint64 firstAt) {
        // The newest point is at 600,000 ms. A first point at 0 is exactly ten minutes old and
        // drops out, while one at 1 is 599,999 ms old and stays.
        std::vector<qint64> times{firstAt};
        for (int i = 1; i <= 10; ++i)
            times.push_back(i * minute);
        return times;
    };
    // A gap is added when neighbours are more than 60,000 ms apart: 1000 to 62,000 is 61 s and
    // gives one, exactly one minute doesn't. In the last case the point at 0 is out of the window,
    // so the pause after it leaves no leading gap.
    const struct {
        const char* what;
        std::vector<qint64> times;
        std::vector<double> expected;  // sockets = index
    } cases[] = {
        {"nothing yet", {}, {}},
        {"one point", {5}, {0}},
        {"exactly ten minutes old is out", minutes(0), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"just inside stays", minutes(1), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"a scan every 15 s", {0, 15'000, 30'000, 45'000}, {0, 1, 2, 3}},
        {"a pause longer than a minute is a gap", {0, 1000, 62'000, 63'000}, {0, 1, -1, 2, 3}},
        {"a minute apart joins", {0, minute}, {0, 1}},
        {"a gap only between points in the window", {0, 9 * minute, 11 * minute}, {1, -1, 2}},
    };
    for (const auto& c : cases) {
        ActivityRing ring;
        for (size_t i = 0; i < c.times.size(); ++i)
            ring.add(pointAt(c.times[i], int(i)));
        EXPECT_EQ(shown(socketsOf(ring)), c.expected) << c.what;
    }
}

TEST(ActivityRing, AnUnknownRateIsAGapInItsSeriesAlone)
{
    ActivityRing ring;
    ring.add(pointAt(0, 10, 2048));
    // A missing rate must not be confused with the rate of 0 in the next point, and the socket
    // count of this same point still has to appear.
    ring.add(pointAt(1000, 20));
    ring.add(pointAt(2000, 30, 0));
    EXPECT_EQ(shown(ring.series([](const ActivityPoint& p) { return p.bytesPerSecond; })),
              (std::vector<double>{2048, -1, 0}));
    EXPECT_EQ(shown(socketsOf(ring)), (std::vector<double>{10, 20, 30}));
}

TEST(ActivityRing, ASlowerRefreshHoldsTenMinutesInFewerPoints)
{
    ActivityRing ring;
    // The newest point is at 995,000 ms, so the window starts after 395,000. Point 79 lies exactly
    // on that edge and is out; point 80 at 400,000 is the first inside.
    for (int i = 0; i < 200; ++i)
        ring.add(pointAt(i * 5000, i));
    // 10 min at 5 s: 120 points; the 80 before them are older.
    EXPECT_EQ(ring.windowSize(), 120);
    EXPECT_EQ(socketsOf(ring).front(), 80);
}

// The figures are the traffic columns' own texts; an unknown rate has none.
TEST(RateText, TheTablesUnitsAndNothingForAnUnknownRate)
{
    EXPECT_EQ(rateText(1.2 * 1024 * 1024), u"1,2\u00A0МБ/с");
    // Negative and infinite values are treated like NaN, so no caller can get a figure out of a
    // rate that makes no sense.
    for (const double unknown : {gap, -1.0, std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(rateText(unknown).isEmpty()) << unknown;
}

TEST(ActivityLog, ARecordedScanChangesTheSeriesAndTipsOnce)
{
    ActivityLog log;
    EXPECT_EQ(log.socketsTip(), u"Сокеты: нет данных");
    EXPECT_EQ(log.rateTip(), u"Скорость: нет данных");
    // The spy is connected before the first record, so its count of 2 means one signal for each
    // scan, although each scan changes three series and their tips.
    QSignalSpy changed(&log, &ActivityLog::changed);

    log.record(1000, 800, 38, gap);
    log.record(2000, 812, 40, 1.2 * 1024 * 1024);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(shown(log.sockets()), (std::vector<double>{800, 812}));
    EXPECT_EQ(shown(log.listeners()), (std::vector<double>{38, 40}));
    EXPECT_EQ(shown(log.rates()), (std::vector<double>{-1, 1.2 * 1024 * 1024}));
    EXPECT_EQ(log.socketsTip(), u"Сокеты: 812");
    EXPECT_EQ(log.listenersTip(), u"Прослушивают: 40");
    EXPECT_EQ(log.rateTip(), u"Скорость: 1,2\u00A0МБ/с");

    log.record(3000, 812, 40, gap);
    EXPECT_EQ(log.rateTip(), u"Скорость: нет данных") << "the latest scan's rate, not the last known one";
}
