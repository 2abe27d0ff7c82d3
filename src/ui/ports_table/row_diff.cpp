// SPDX-License-Identifier: MIT
#include "row_diff.h"

#include <algorithm>

namespace tavrel {

namespace {

// The rows of `next` that are not on one longest run of staying rows whose
// previous rows ascend: patience sorting, O(k log k) for k staying rows.
std::vector<qint32> outOfOrder(const std::vector<qint32>& previousOf)
{
    std::vector<qint32> staying;  // rows of next, in order
    for (std::size_t row = 0; row < previousOf.size(); ++row) {
        if (previousOf[row] >= 0)
            staying.push_back(qint32(row));
    }
    const bool ascending = std::is_sorted(staying.begin(), staying.end(), [&](qint32 a, qint32 b) {
        return previousOf[std::size_t(a)] < previousOf[std::size_t(b)];
    });
    if (ascending)
        return {};

    // tails[l]: the position in `staying` ending the best run of length l + 1.
    std::vector<std::size_t> tails;
    std::vector<qint64> before(staying.size(), -1);
    for (std::size_t i = 0; i < staying.size(); ++i) {
        const qint32 value = previousOf[std::size_t(staying[i])];
        const auto place = std::lower_bound(tails.begin(), tails.end(), value, [&](std::size_t t, qint32 v) {
            return previousOf[std::size_t(staying[t])] < v;
        });
        if (place != tails.begin())
            before[i] = qint64(*(place - 1));
        if (place == tails.end())
            tails.push_back(i);
        else
            *place = i;
    }
    std::vector<char> onRun(staying.size(), 0);
    for (qint64 i = tails.empty() ? -1 : qint64(tails.back()); i >= 0; i = before[std::size_t(i)])
        onRun[std::size_t(i)] = 1;
    std::vector<qint32> moved;
    for (std::size_t i = 0; i < staying.size(); ++i) {
        if (!onRun[i])
            moved.push_back(staying[i]);
    }
    return moved;
}

}  // namespace

RowMatch matchRows(std::vector<qint32> previousOf, qsizetype previousCount)
{
    RowMatch match;
    match.nextOf.assign(std::size_t(previousCount), -1);
    for (std::size_t row = 0; row < previousOf.size(); ++row) {
        if (previousOf[row] >= 0)
            match.nextOf[std::size_t(previousOf[row])] = qint32(row);
    }
    match.previousOf = std::move(previousOf);
    match.moved = outOfOrder(match.previousOf);
    return match;
}

}  // namespace tavrel
