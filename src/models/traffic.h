// SPDX-License-Identifier: MIT
#pragma once

// What a scan knows of the bytes a connection carried, and how fast they went.

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace tavrel {

enum class TrafficKnown {
    notAsked,        // the scan did not ask: the traffic columns are hidden
    counted,         // the system's counts are in `received` and `sent`
    notApplicable,   // the system keeps none for such a socket: UDP, a listener, TIME_WAIT
    noData,          // the source gives none (an older kernel, /proc/net, a missing function)
    needsElevation,  // only an elevated administrator can have Windows count a connection
};

// The rates of one connection over its last refreshes, oldest first. Shared
// by the entries of that connection in successive scans, never changed.
using RateTrail = std::vector<float>;
using RateTrailPtr = std::shared_ptr<const RateTrail>;

// How many refreshes a trail keeps.
inline constexpr std::size_t rateTrailLength = 60;

struct Traffic {
    TrafficKnown known = TrafficKnown::notAsked;
    quint64 received = 0;
    quint64 sent = 0;
    // Received and sent bytes per second since the previous refresh, from a
    // monotonic clock; absent on the first refresh that counted the connection.
    std::optional<double> rate;
    // Null while the connection has been idle for a whole trail.
    RateTrailPtr trail;

    bool isCounted() const { return known == TrafficKnown::counted; }
    bool operator==(const Traffic& other) const;
};

}  // namespace tavrel
