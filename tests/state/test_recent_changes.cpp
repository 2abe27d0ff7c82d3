// SPDX-License-Identifier: MIT
// The sums of what the refreshes of the last minute changed.
#include <gtest/gtest.h>

#include <vector>

#include "state/recent_changes.h"

using namespace tavrel;
using namespace std::chrono_literals;

namespace {

// Feeds scan histories to a fresh RecentChanges and checks what it then reports. Each Stored row
// becomes one add call, in the order of its times, counted from a fixed start, so no real clock is
// read. Cover and both sums are read once, after the last scan of a case, and gathered into one
// Sums value.
struct Stored {
    std::chrono::milliseconds at;  // since the start of the case
    bool compared;
    int added;
    int closed;
};

struct Sums {
    RecentChanges::Cover cover;
    int added;
    int closed;

    friend bool operator==(const Sums&, const Sums&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Sums;
// without it a failed comparison prints raw bytes.
void PrintTo(const Sums& s, std::ostream* out)
{
    *out << "cover " << int(s.cover) << ", +" << s.added << " -" << s.closed;
}

}  // namespace

TEST(RecentChanges, SumsTheRefreshesWhollyInTheLastMinute)
{
    using Cover = RecentChanges::Cover;
    // A refresh counts only if the scan it was compared with also lies in the minute. With scans
    // at 2, 62 and 64 s the minute starts at 4 s: the refresh at 62 s reaches back to 2 s and is
    // left out, so only the +0 -1 of 64 s remains.
    const struct {
        const char* what;
        std::vector<Stored> scans;
        Sums sums;
    } cases[] = {
        {"nothing stored", {}, {Cover::none, 0, 0}},
        {"the first scan has nothing to compare with", {{0ms, false, 0, 0}}, {Cover::none, 0, 0}},
        {"every 2 s", {{0ms, false, 0, 0}, {2s, true, 3, 1}, {4s, true, 0, 2}, {6s, true, 1, 0}},
         {Cover::lastMinute, 4, 3}},
        {"a refresh compared with a scan older than a minute leaves the sums",
         {{0ms, false, 0, 0}, {2s, true, 5, 5}, {62s, true, 1, 0}, {64s, true, 0, 1}},
         {Cover::lastMinute, 0, 1}},
        {"exactly a minute still counts",
         {{0ms, false, 0, 0}, {30s, true, 2, 0}, {60s, true, 1, 1}}, {Cover::lastMinute, 3, 1}},
        {"refreshed by hand after two minutes",
         {{0ms, false, 0, 0}, {2s, true, 9, 9}, {122s, true, 4, 2}}, {Cover::sincePrevious, 4, 2}},
        {"a scan that compared with none starts over",
         {{0ms, false, 0, 0}, {2s, true, 7, 7}, {4s, false, 0, 0}}, {Cover::none, 0, 0}},
        {"and then sums from there",
         {{0ms, false, 0, 0}, {2s, true, 7, 7}, {4s, false, 0, 0}, {6s, true, 1, 2}},
         {Cover::lastMinute, 1, 2}},
    };
    for (const auto& c : cases) {
        RecentChanges recent;
        const RecentChanges::Clock::time_point start{};
        for (const Stored& scan : c.scans)
            recent.add(start + scan.at, scan.compared, scan.added, scan.closed);
        EXPECT_EQ((Sums{recent.cover(), recent.added(), recent.closed()}), c.sums) << c.what;
    }
}
