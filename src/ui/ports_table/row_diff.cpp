// SPDX-License-Identifier: MIT
#include "row_diff.h"

#include <algorithm>
#include <tuple>
#include <type_traits>

#include "query/socket_key.h"

namespace tavrel {

namespace {

// A hash of the socket key's numeric fields only. Equal keys hash alike;
// which rows are the same socket is still decided by the whole key
// (sameSocket), the texts are just not hashed: hashing two addresses for each
// of tens of thousands of rows on every refresh would cost more than the rest
// of the comparison, and sockets that differ only in an address are few.
template <typename Field>
quint64 numericPart(const Field& field)
{
    if constexpr (std::is_enum_v<Field>)
        return quint64(field);
    else if constexpr (std::is_arithmetic_v<Field>)
        return quint64(field);
    else
        return 0;
}

quint64 quickKeyHash(const PortEntry& entry)
{
    quint64 hash = 0x9E3779B97F4A7C15ull;
    std::apply(
        [&hash](const auto&... field) {
            ((hash = (hash ^ numericPart(field)) * 0xBF58476D1CE4E5B9ull, hash ^= hash >> 31), ...);
        },
        socketKeyFields(entry));
    return hash;
}

// Rows of the previous list by socket key: open addressing, linear probing,
// at most half full.
class RowTable {
public:
    RowTable(const PortEntryList& rows, qsizetype first, qsizetype last)
        : m_rows(rows)
    {
        std::size_t size = 16;
        while (size < std::size_t(last - first) * 2)
            size *= 2;
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
        for (qsizetype row = first; row < last; ++row) {
            const quint64 hash = quickKeyHash(*rows[row]);
            std::size_t slot = std::size_t(hash) & m_mask;
            while (m_slots[slot].rowPlusOne != 0)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = {hash, qint32(row + 1)};
        }
    }

    // The first row not yet taken that shows the same socket as `entry`, or -1.
    qint32 take(const PortEntry& entry, std::vector<qint32>& nextOf)
    {
        const quint64 hash = quickKeyHash(entry);
        for (std::size_t slot = std::size_t(hash) & m_mask; m_slots[slot].rowPlusOne != 0;
             slot = (slot + 1) & m_mask) {
            const Slot& candidate = m_slots[slot];
            const qint32 row = candidate.rowPlusOne - 1;
            if (candidate.hash != hash || nextOf[std::size_t(row)] >= 0)
                continue;
            const PortEntry& other = *m_rows[row];
            if (&other == &entry || sameSocket(other, entry))
                return row;
        }
        return -1;
    }

private:
    struct Slot {
        quint64 hash = 0;
        qint32 rowPlusOne = 0;
    };
    const PortEntryList& m_rows;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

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

RowMatch matchRows(const PortEntryList& previous, const PortEntryList& next)
{
    RowMatch match;
    match.previousOf.assign(std::size_t(next.size()), -1);
    match.nextOf.assign(std::size_t(previous.size()), -1);

    // The same objects at the same places at either end need no lookup: an
    // unchanged socket keeps its entry object from scan to scan.
    qsizetype head = 0;
    const qsizetype shorter = std::min(previous.size(), next.size());
    while (head < shorter && previous[head] == next[head]) {
        match.previousOf[std::size_t(head)] = qint32(head);
        match.nextOf[std::size_t(head)] = qint32(head);
        ++head;
    }
    qsizetype tail = 0;
    while (tail < shorter - head &&
           previous[previous.size() - 1 - tail] == next[next.size() - 1 - tail]) {
        const qsizetype p = previous.size() - 1 - tail;
        const qsizetype n = next.size() - 1 - tail;
        match.previousOf[std::size_t(n)] = qint32(p);
        match.nextOf[std::size_t(p)] = qint32(n);
        ++tail;
    }

    const qsizetype previousEnd = previous.size() - tail;
    const qsizetype nextEnd = next.size() - tail;
    if (head < previousEnd && head < nextEnd) {
        RowTable table(previous, head, previousEnd);
        for (qsizetype row = head; row < nextEnd; ++row) {
            const qint32 found = table.take(*next[row], match.nextOf);
            if (found < 0)
                continue;
            match.previousOf[std::size_t(row)] = found;
            match.nextOf[std::size_t(found)] = qint32(row);
        }
    }
    match.moved = outOfOrder(match.previousOf);
    return match;
}

}  // namespace tavrel
