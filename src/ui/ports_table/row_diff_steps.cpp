// SPDX-License-Identifier: MIT
#include "row_diff_steps.h"

#include <algorithm>

#include "ports_list_model.h"

namespace tavrel {

namespace {

// Moving a row costs a pass over the rows between its two places; past this
// many row-steps a refresh's out-of-order rows are removed and inserted
// instead, which costs nothing per row but starts their delegates anew.
constexpr qint64 moveBudget = 2'000'000;

}  // namespace

int RowDiffSteps::rowCount() const
{
    return int(m_head.size() + (m_tail.size() - m_tailFrom));
}

const PortEntry* RowDiffSteps::rowAt(int row) const
{
    const std::size_t at = std::size_t(row);
    return at < m_head.size() ? m_head[at] : m_tail[m_tailFrom + (at - m_head.size())];
}

RowMatch RowDiffSteps::apply(const PortEntryList& previous, const PortEntryList& next, RowMatch match)
{
    // Each moved row costs a pass over the rows between its places; when
    // that is too much, the out-of-order rows go and come back instead.
    if (qint64(match.moved.size()) * qint64(previous.size()) > moveBudget) {
        for (qint32 row : match.moved) {
            match.nextOf[std::size_t(match.previousOf[std::size_t(row)])] = -1;
            match.previousOf[std::size_t(row)] = -1;
        }
        match.moved.clear();
    }

    m_running = true;
    m_tail.clear();
    m_tailFrom = 0;
    m_head.clear();
    m_head.reserve(std::size_t(previous.size()));
    for (const PortEntryPtr& entry : previous)
        m_head.push_back(entry.get());

    removeGone(previous, match);
    moveOutOfOrder(previous, match);
    insertNew(next, match);

    m_running = false;
    m_head = {};
    m_tail = {};
    return match;
}

void RowDiffSteps::removeGone(const PortEntryList& previous, const RowMatch& match)
{
    // From the top: the rows above the step are final, those below are the
    // previous list's from the step on.
    m_tail.swap(m_head);
    m_head.clear();
    m_head.reserve(m_tail.size());
    m_tailFrom = 0;
    const std::size_t count = std::size_t(previous.size());
    while (m_tailFrom < count) {
        if (match.nextOf[m_tailFrom] >= 0) {
            m_head.push_back(m_tail[m_tailFrom]);
            ++m_tailFrom;
            continue;
        }
        std::size_t end = m_tailFrom;
        while (end < count && match.nextOf[end] < 0)
            ++end;
        const int first = int(m_head.size());
        const int last = first + int(end - m_tailFrom) - 1;
        m_model.beginRemoveRows(QModelIndex(), first, last);
        m_tailFrom = end;
        m_model.endRemoveRows();
    }
    m_tail.clear();
    m_tailFrom = 0;
}

void RowDiffSteps::moveOutOfOrder(const PortEntryList& previous, const RowMatch& match)
{
    // Every staying row not on the longest ordered run goes right after the
    // staying row that comes before it in the next list; taken in that
    // list's order, the row before is always in its final place already.
    auto placeOf = [this](const PortEntry* entry) {
        return std::size_t(std::find(m_head.begin(), m_head.end(), entry) - m_head.begin());
    };
    for (qint32 row : match.moved) {
        const PortEntry* moving = previous[match.previousOf[std::size_t(row)]].get();
        const PortEntry* before = nullptr;
        for (qint32 up = row - 1; up >= 0 && !before; --up) {
            const qint32 was = match.previousOf[std::size_t(up)];
            if (was >= 0)
                before = previous[was].get();
        }
        const std::size_t from = placeOf(moving);
        const std::size_t to = before ? placeOf(before) + 1 : 0;
        if (from == to)
            continue;
        m_model.beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(to));
        if (from < to)
            std::rotate(m_head.begin() + qsizetype(from), m_head.begin() + qsizetype(from) + 1,
                        m_head.begin() + qsizetype(to));
        else
            std::rotate(m_head.begin() + qsizetype(to), m_head.begin() + qsizetype(from),
                        m_head.begin() + qsizetype(from) + 1);
        m_model.endMoveRows();
    }
}

void RowDiffSteps::insertNew(const PortEntryList& next, const RowMatch& match)
{
    // From the top again: the rows above the step are the next list's, those
    // below are the staying rows still to be passed, in the next list's order.
    m_tail.swap(m_head);
    m_head.clear();
    m_head.reserve(std::size_t(next.size()));
    m_tailFrom = 0;
    const std::size_t count = std::size_t(next.size());
    std::size_t row = 0;
    while (row < count) {
        if (match.previousOf[row] >= 0) {
            m_head.push_back(m_tail[m_tailFrom]);
            ++m_tailFrom;
            ++row;
            continue;
        }
        std::size_t end = row;
        while (end < count && match.previousOf[end] < 0)
            ++end;
        const int first = int(m_head.size());
        m_model.beginInsertRows(QModelIndex(), first, first + int(end - row) - 1);
        for (; row < end; ++row)
            m_head.push_back(next[qsizetype(row)].get());
        m_model.endInsertRows();
    }
}

}  // namespace tavrel
