// SPDX-License-Identifier: MIT
#include "closing_rows.h"

#include <algorithm>

namespace tavrel {

// Merges the fading rows of the old list into the fresh one and records where each resulting row
// stood before. It ties each fading row to the fresh row it follows, orders these ties by fresh
// row, then emits every fresh row with its followers behind it. With A B C shown, C A next and B
// fading, B follows A: the result is C A B with previousOf 2, 0, 1.
RefreshRows withClosingRows(const PortEntryList& shown, const std::vector<qint32>& nextRowOf,
                            const std::vector<char>& closing, const PortEntryList& next)
{
    // The closing rows (as rows of `shown`) with the row of `next` each
    // follows, -1 for before the first; in the order of `next`, and in their
    // own order after one row.
    struct Follower {
        qint32 after;
        qint32 row;
    };
    std::vector<Follower> followers;
    qint32 above = -1;
    for (qsizetype row = 0; row < shown.size(); ++row) {
        if (nextRowOf[std::size_t(row)] >= 0)
            above = nextRowOf[std::size_t(row)];
        else if (closing[std::size_t(row)])
            followers.push_back({above, qint32(row)});
    }
    // The ties were gathered in the old order, so they need not ascend when rows changed places.
    // The merge below moves a single iterator forward and would get stuck on one out of order.
    std::stable_sort(followers.begin(), followers.end(),
                     [](const Follower& a, const Follower& b) { return a.after < b.after; });

    RefreshRows refreshed;
    std::vector<qint32> previousOfNext(std::size_t(next.size()), -1);
    for (qsizetype row = 0; row < shown.size(); ++row) {
        if (const qint32 to = nextRowOf[std::size_t(row)]; to >= 0)
            previousOfNext[std::size_t(to)] = qint32(row);
    }
    if (followers.empty()) {
        refreshed.rows = next;
        refreshed.previousOf = std::move(previousOfNext);
        return refreshed;
    }
    refreshed.rows.reserve(next.size() + shown.size());
    refreshed.previousOf.reserve(std::size_t(next.size() + shown.size()));
    auto follower = followers.cbegin();
    const auto appendFollowersOf = [&](qint32 after) {
        for (; follower != followers.cend() && follower->after == after; ++follower) {
            refreshed.rows.append(shown[follower->row]);
            refreshed.previousOf.push_back(follower->row);
        }
    };
    appendFollowersOf(-1);
    for (qsizetype row = 0; row < next.size(); ++row) {
        refreshed.rows.append(next[row]);
        refreshed.previousOf.push_back(previousOfNext[std::size_t(row)]);
        appendFollowersOf(qint32(row));
    }
    return refreshed;
}

}  // namespace tavrel
