// SPDX-License-Identifier: MIT
// The rate of each connection between two reads, and its trail of rates.
#include <gtest/gtest.h>

#include "services/traffic_meter.h"

using namespace tavrel;
using native::RawSocketRow;
using native::TrafficStatus;
using Clock = TrafficMeter::Clock;
using namespace std::chrono_literals;

namespace {

RawSocketRow connection(std::uint16_t port, std::uint64_t received, std::uint64_t sent, std::uint64_t cookie = 0,
                        std::uint32_t pid = 7)
{
    RawSocketRow row;
    row.isTcp = true;
    row.localAddress = "127.0.0.1";
    row.localPort = port;
    row.remoteAddress = "127.0.0.1";
    row.remotePort = 40000;
    row.stateCode = 5;
    row.pid = pid;
    row.socketCookie = cookie;
    row.traffic = TrafficStatus::counted;
    row.bytesReceived = received;
    row.bytesSent = sent;
    return row;
}

RawSocketRow uncounted(std::uint16_t port, TrafficStatus status)
{
    RawSocketRow row = connection(port, 0, 0);
    row.traffic = status;
    return row;
}

const Clock::time_point start{};

}  // namespace

TEST(TrafficMeter, RateIsTheBytesMovedOverTheTimeBetweenReads)
{
    TrafficMeter meter;
    std::vector<Traffic> first = meter.measure({connection(1, 1000, 100), uncounted(2, TrafficStatus::noData)}, start);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].isCounted());
    EXPECT_EQ(first[0].received, 1000u);
    EXPECT_FALSE(first[0].rate) << "nothing to compare the first read with";
    EXPECT_EQ(first[1].known, TrafficKnown::noData);

    // 3000 more bytes in 1.5 s: 2000 B/s, whichever way they went.
    const std::vector<Traffic> second =
        meter.measure({connection(1, 3000, 1100), uncounted(2, TrafficStatus::noData)}, start + 1500ms);
    ASSERT_TRUE(second[0].rate);
    EXPECT_DOUBLE_EQ(*second[0].rate, 2000.0);
    ASSERT_TRUE(second[0].trail);
    EXPECT_EQ(*second[0].trail, RateTrail{2000.0f});
    EXPECT_FALSE(second[1].rate);
}

TEST(TrafficMeter, ANewConnectionOnTheSamePortsStartsAfresh)
{
    const struct {
        const char* name;
        RawSocketRow before;
        RawSocketRow after;
        bool rated;
    } cases[] = {
        {"same cookie", connection(1, 100, 0, 42), connection(1, 600, 0, 42), true},
        // The port pair was reused between the reads: the kernel's cookie tells.
        {"other cookie", connection(1, 100, 0, 42), connection(1, 600, 0, 43), false},
        // Without cookies (Windows) the owner tells what it can.
        {"same owner", connection(1, 100, 0, 0, 7), connection(1, 600, 0, 0, 7), true},
        {"other owner", connection(1, 100, 0, 0, 7), connection(1, 600, 0, 0, 8), false},
        // A count that went down was restarted: no rate can be told.
        {"count went down", connection(1, 600, 0, 42), connection(1, 100, 0, 42), false},
    };
    for (const auto& c : cases) {
        TrafficMeter meter;
        meter.measure({c.before}, start);
        const std::vector<Traffic> after = meter.measure({c.after}, start + 1s);
        EXPECT_EQ(after[0].rate.has_value(), c.rated) << c.name;
        if (c.rated)
            EXPECT_DOUBLE_EQ(*after[0].rate, 500.0) << c.name;
    }
}

TEST(TrafficMeter, TheTrailKeepsTheLastRefreshesAndIsDroppedWhenIdle)
{
    TrafficMeter meter;
    Clock::time_point now = start;
    quint64 bytes = 0;
    meter.measure({connection(1, bytes, 0, 9)}, now);
    // An idle connection has no trail at all.
    now += 1s;
    EXPECT_FALSE(meter.measure({connection(1, bytes, 0, 9)}, now)[0].trail);

    std::vector<Traffic> read;
    for (std::size_t i = 1; i <= rateTrailLength + 5; ++i) {
        bytes += i;
        now += 1s;
        read = meter.measure({connection(1, bytes, 0, 9)}, now);
    }
    ASSERT_TRUE(read[0].trail);
    ASSERT_EQ(read[0].trail->size(), rateTrailLength);
    EXPECT_EQ(read[0].trail->front(), 6.0f);
    EXPECT_EQ(read[0].trail->back(), float(rateTrailLength + 5));

    // A whole trail of quiet refreshes, and the trail is gone.
    for (std::size_t i = 0; i < rateTrailLength; ++i) {
        now += 1s;
        read = meter.measure({connection(1, bytes, 0, 9)}, now);
        if (i + 1 < rateTrailLength)
            ASSERT_TRUE(read[0].trail) << i;
    }
    EXPECT_FALSE(read[0].trail);
}

// A connection missing from one read is a stranger in the next.
TEST(TrafficMeter, RemembersOnlyTheLastRead)
{
    TrafficMeter meter;
    meter.measure({connection(1, 100, 0, 5)}, start);
    meter.measure({}, start + 1s);
    EXPECT_FALSE(meter.measure({connection(1, 900, 0, 5)}, start + 2s)[0].rate);
}
