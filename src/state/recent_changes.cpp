// SPDX-License-Identifier: MIT
#include "recent_changes.h"

namespace tavrel {

void RecentChanges::add(Clock::time_point at, bool compared, int added, int closed)
{
    const std::optional<Clock::time_point> previousAt = m_lastAt;
    m_lastAt = at;
    if (!compared || !previousAt) {
        // Nothing to compare with (the first scan): what came before is unknown.
        m_refreshes.clear();
        m_cover = Cover::none;
        m_added = m_closed = 0;
        return;
    }
    m_refreshes.push_back({*previousAt, added, closed});
    // A refresh counts while the whole stretch it compared lies in the last
    // minute: its changes happened somewhere between the two scans.
    const Clock::time_point from = at - span;
    while (!m_refreshes.empty() && m_refreshes.front().previousAt < from)
        m_refreshes.pop_front();
    if (m_refreshes.empty()) {
        // Refreshed by hand after more than a minute: only this one is known.
        m_cover = Cover::sincePrevious;
        m_added = added;
        m_closed = closed;
        return;
    }
    m_cover = Cover::lastMinute;
    m_added = m_closed = 0;
    for (const Refresh& refresh : m_refreshes) {
        m_added += refresh.added;
        m_closed += refresh.closed;
    }
}

}  // namespace tavrel
