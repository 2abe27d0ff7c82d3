// SPDX-License-Identifier: MIT
#pragma once

// The rate of each connection: its byte counts now against the counts of the
// same socket one read before, over the time between the reads on a
// monotonic clock. A meter lives as long as its scanner and remembers only
// the sockets of its last read.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/traffic.h"
#include "native/win32_ports.h"

namespace tavrel {

class TrafficMeter {
public:
    using Clock = std::chrono::steady_clock;

    // What is known of each row's traffic, in row order, with the rate of
    // every counted connection the previous read counted too. `readAt` is
    // when the rows were read.
    std::vector<Traffic> measure(const std::vector<native::RawSocketRow>& rows, Clock::time_point readAt);

private:
    struct Reading {
        quint64 bytes = 0;  // received and sent
        RateTrailPtr trail;
    };

    std::mutex m_mutex;
    std::unordered_map<std::string, Reading> m_previous;
    Clock::time_point m_previousAt;
};

// The row's own knowledge of its traffic, without a rate.
Traffic trafficOf(const native::RawSocketRow& row);

}  // namespace tavrel
