// SPDX-License-Identifier: MIT
#pragma once

// What the refreshes of the last minute changed, summed. One refresh's own
// counts change with every refresh (every 2 s at the shortest period), faster
// than anyone reads them; the sums of a minute move slowly enough to read and
// still show a burst of new or closed sockets while it lasts.

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <optional>

namespace tavrel {

class RecentChanges {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds span{60};

    // What the sums cover.
    enum class Cover {
        none,          // no scan has been compared with one before it yet
        lastMinute,    // the refreshes whose comparison lies wholly in the last minute
        sincePrevious  // the last refresh alone: the one before it is more than a minute old
    };

    // A scan stored at `at`, with what it changed against the scan stored
    // before it; `compared` is false for a scan that had none to compare with.
    void add(Clock::time_point at, bool compared, int added, int closed);

    Cover cover() const { return m_cover; }
    int added() const { return m_added; }
    int closed() const { return m_closed; }

private:
    struct Refresh {
        Clock::time_point previousAt;  // the scan it was compared with
        int added;
        int closed;
    };

    std::deque<Refresh> m_refreshes;  // oldest first
    std::optional<Clock::time_point> m_lastAt;
    Cover m_cover = Cover::none;
    int m_added = 0;
    int m_closed = 0;
};

}  // namespace tavrel
