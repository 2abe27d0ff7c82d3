// SPDX-License-Identifier: MIT
#include "history/recent_closes.h"

namespace tavrel::history {

// Keeps closes in a queue, with indexes that hold serials instead of positions, so that dropping
// the front leaves the other entries right. A new close takes over the index entry of an earlier
// one with the same cookie or endpoints. Each add then forgets from the front, by age and by
// count.
RecentCloses::RecentCloses(qint64 keepMs, qsizetype keepCount)
    : m_keepMs(keepMs), m_keepCount(std::max<qsizetype>(1, keepCount))
{
}

void RecentCloses::add(RecentClose close)
{
    // With a first serial of 7 and three closes kept, the new one gets 10 and sits at place 3.
    const quint64 serial = m_firstSerial + m_closes.size();
    if (close.cookie)
        m_byCookie.insert(close.cookie, serial);
    if (close.byEndpoints)
        m_byEndpoints.insert(close.endpoints, serial);
    // Age is measured from the close being added, not from the clock.
    const qint64 cut = close.at - m_keepMs;
    m_closes.push_back(std::move(close));
    // Closes arrive nearly in time order; one that came late is forgotten
    // with its neighbours.
    while (!m_closes.empty() && (qsizetype(m_closes.size()) > m_keepCount || m_closes.front().at < cut))
        forgetOldest();
}

void RecentCloses::forgetOldest()
{
    const RecentClose& oldest = m_closes.front();
    // Only when the index still points here: a later close of the same
    // socket took its place.
    if (oldest.cookie) {
        const auto it = m_byCookie.constFind(oldest.cookie);
        if (it != m_byCookie.cend() && *it == m_firstSerial)
            m_byCookie.erase(it);
    }
    if (oldest.byEndpoints) {
        const auto it = m_byEndpoints.constFind(oldest.endpoints);
        if (it != m_byEndpoints.cend() && *it == m_firstSerial)
            m_byEndpoints.erase(it);
    }
    m_closes.pop_front();
    ++m_firstSerial;
}

RecentClose* RecentCloses::withCookie(quint64 cookie)
{
    // Zero means no cookie, so it finds nothing.
    const auto it = cookie ? m_byCookie.constFind(cookie) : m_byCookie.cend();
    return it == m_byCookie.cend() ? nullptr : &m_closes[std::size_t(*it - m_firstSerial)];
}

RecentClose* RecentCloses::withEndpoints(const EndpointKey& endpoints)
{
    const auto it = m_byEndpoints.constFind(endpoints);
    return it == m_byEndpoints.cend() ? nullptr : &m_closes[std::size_t(*it - m_firstSerial)];
}

void RecentCloses::clear()
{
    // Serials continue after a clear, so none is given out twice.
    m_firstSerial += m_closes.size();
    m_closes.clear();
    m_byCookie.clear();
    m_byEndpoints.clear();
}

}  // namespace tavrel::history
