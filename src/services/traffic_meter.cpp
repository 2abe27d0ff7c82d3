// SPDX-License-Identifier: MIT
#include "traffic_meter.h"

#include <algorithm>
#include <cstring>

namespace tavrel {

namespace {

TrafficKnown knownOf(native::TrafficStatus status)
{
    switch (status) {
    case native::TrafficStatus::notAsked: return TrafficKnown::notAsked;
    case native::TrafficStatus::counted: return TrafficKnown::counted;
    case native::TrafficStatus::notApplicable: return TrafficKnown::notApplicable;
    case native::TrafficStatus::noData: return TrafficKnown::noData;
    case native::TrafficStatus::needsElevation: return TrafficKnown::needsElevation;
    }
    return TrafficKnown::noData;
}

// A connection across reads: the system's cookie where it names one (a port
// pair may be reused by a new connection between two reads), else its
// endpoints and owner.
std::string socketName(const native::RawSocketRow& row)
{
    std::string name;
    if (row.socketCookie != 0) {
        name.resize(1 + sizeof row.socketCookie);
        name[0] = 'c';
        std::memcpy(name.data() + 1, &row.socketCookie, sizeof row.socketCookie);
        return name;
    }
    name.reserve(64);
    name += row.isIpV6 ? "6 " : "4 ";
    name += row.localAddress;
    name += ' ';
    name += std::to_string(row.localPort);
    name += ' ';
    name += row.remoteAddress;
    name += ' ';
    name += std::to_string(row.remotePort);
    name += ' ';
    name += std::to_string(row.pid);
    return name;
}

// The trail with `rate` at its end; null once a whole trail has been idle.
RateTrailPtr extended(const RateTrailPtr& trail, double rate)
{
    if (!trail && rate == 0)
        return nullptr;
    auto next = std::make_shared<RateTrail>();
    next->reserve(rateTrailLength);
    if (trail) {
        const std::size_t keep = std::min(trail->size(), rateTrailLength - 1);
        next->assign(trail->end() - std::ptrdiff_t(keep), trail->end());
    }
    next->push_back(float(rate));
    const bool idle = next->size() == rateTrailLength &&
                      std::all_of(next->begin(), next->end(), [](float r) { return r == 0; });
    return idle ? nullptr : RateTrailPtr(std::move(next));
}

}  // namespace

Traffic trafficOf(const native::RawSocketRow& row)
{
    Traffic traffic;
    traffic.known = knownOf(row.traffic);
    if (traffic.isCounted()) {
        traffic.received = row.bytesReceived;
        traffic.sent = row.bytesSent;
    }
    return traffic;
}

std::vector<Traffic> TrafficMeter::measure(const std::vector<native::RawSocketRow>& rows,
                                           Clock::time_point readAt)
{
    std::vector<Traffic> traffic;
    traffic.reserve(rows.size());
    for (const native::RawSocketRow& row : rows)
        traffic.push_back(trafficOf(row));

    const std::lock_guard lock(m_mutex);
    const double seconds = std::chrono::duration<double>(readAt - m_previousAt).count();
    std::unordered_map<std::string, Reading> current;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Traffic& t = traffic[i];
        if (!t.isCounted())
            continue;
        const quint64 bytes = t.received + t.sent;
        std::string name = socketName(rows[i]);
        Reading reading{bytes, nullptr};
        const auto before = m_previous.find(name);
        // A count that went down was restarted (Windows counts from when
        // counting was enabled): no rate can be told from it.
        if (before != m_previous.end() && seconds > 0 && bytes >= before->second.bytes) {
            t.rate = double(bytes - before->second.bytes) / seconds;
            reading.trail = extended(before->second.trail, *t.rate);
            t.trail = reading.trail;
        }
        current.insert_or_assign(std::move(name), std::move(reading));
    }
    m_previous = std::move(current);
    m_previousAt = readAt;
    return traffic;
}

}  // namespace tavrel
