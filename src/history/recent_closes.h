// SPDX-License-Identifier: MIT
#pragma once

// The lives that ended a moment ago, kept for the races between a scan and
// the kernel's close notices, which reach the writer by different threads:
// the scan that read a socket may be handed over after the notice of its
// close (it must not open the socket again, but it knows its process), and
// a notice may come after a scan already found the socket gone (it must not
// make a second life, but it knows the final counts). Either race spans one
// scan's reading and joining, a few seconds at most (the times compared are
// the scan's and the notice's, not when the writer got to them, so a writer
// that lags widens no race); the memory keeps half a minute of them, and at
// most a fixed number, some 10 MB at worst.

#include <deque>

#include "history/open_lives.h"
#include "history/socket_life.h"

namespace tavrel::history {

struct RecentClose {
    qint64 lifeId = 0;  // 0: nothing was written (a notice that named no endpoints)
    qint64 at = 0;      // when it closed, UTC ms
    CloseSeen how = CloseSeen::scan;
    bool ownerKnown = true;  // false for a notice's life no scan has seen
    bool noticed = false;    // a scan's close the kernel's notice has also reached
    quint64 cookie = 0;      // the kernel's, from the tables or a notice; 0 when neither gave it
    // Whether the tables name the socket without a cookie (UDP, or TCP where
    // cookies cannot be read): a scan finds it again by its endpoints.
    bool byEndpoints = false;
    EndpointKey endpoints;
};

class RecentCloses {
public:
    static constexpr qint64 DefaultKeepMs = 30'000;
    static constexpr qsizetype DefaultKeepCount = 50'000;

    explicit RecentCloses(qint64 keepMs = DefaultKeepMs, qsizetype keepCount = DefaultKeepCount);

    // Keeps `close`, and forgets what closed longer than the keeping time
    // before it, and the oldest beyond the count.
    void add(RecentClose close);
    // The latest close of the cookie, or of the endpoints among sockets the
    // tables name without a cookie; null when none is kept. Valid until the
    // next add or clear.
    RecentClose* withCookie(quint64 cookie);
    RecentClose* withEndpoints(const EndpointKey& endpoints);
    void clear();
    qsizetype size() const { return qsizetype(m_closes.size()); }

private:
    void forgetOldest();

    qint64 m_keepMs;
    qsizetype m_keepCount;
    // In the order they were added; a close's place is its serial less the
    // first one's.
    std::deque<RecentClose> m_closes;
    quint64 m_firstSerial = 0;
    QHash<quint64, quint64> m_byCookie;
    QHash<EndpointKey, quint64> m_byEndpoints;
};

}  // namespace tavrel::history
