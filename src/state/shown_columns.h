// SPDX-License-Identifier: MIT
#pragma once

// Which of the table's columns the user has hidden. The port and the process
// always stay: a row without them says nothing. The traffic columns cost a
// question to the system on every scan, asked only while one of them shows.

#include <QList>

#include <bitset>

#include "models/port_entry.h"

namespace tavrel {

class ShownColumns {
public:
    static bool canHide(SortColumn column);
    static bool isTrafficColumn(SortColumn column);

    bool isHidden(SortColumn column) const { return m_hidden.test(std::size_t(column)); }
    // False, changing nothing, for a column that cannot be hidden.
    bool setHidden(SortColumn column, bool hidden);
    // Whether any of received, sent and rate is shown.
    bool trafficShown() const;
    // In column order.
    QList<SortColumn> hidden() const;
    // Takes the columns that can be hidden among `columns`, the others shown.
    static ShownColumns hiding(const QList<SortColumn>& columns);

    friend bool operator==(const ShownColumns&, const ShownColumns&) = default;

private:
    std::bitset<std::size_t(SortColumn::rate) + 1> m_hidden;
};

}  // namespace tavrel
