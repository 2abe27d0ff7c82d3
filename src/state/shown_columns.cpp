// SPDX-License-Identifier: MIT
#include "state/shown_columns.h"

namespace tavrel {

// Keeps one bit per column, set while that column is hidden, so a fresh object shows them all. The
// bits change only through setHidden, which asks canHide first and so leaves the port and process
// bits clear; hiding goes the same way.
bool ShownColumns::canHide(SortColumn column)
{
    return int(column) >= 0 && int(column) <= int(SortColumn::rate) && column != SortColumn::localPort &&
           column != SortColumn::process;
}

bool ShownColumns::isTrafficColumn(SortColumn column)
{
    return column == SortColumn::received || column == SortColumn::sent || column == SortColumn::rate;
}

bool ShownColumns::setHidden(SortColumn column, bool hidden)
{
    // canHide also refuses numbers outside the enum's range, for which the bitset's set() would
    // throw.
    if (!canHide(column))
        return false;
    m_hidden.set(std::size_t(column), hidden);
    return true;
}

bool ShownColumns::trafficShown() const
{
    return !isHidden(SortColumn::received) || !isHidden(SortColumn::sent) || !isHidden(SortColumn::rate);
}

QList<SortColumn> ShownColumns::hidden() const
{
    QList<SortColumn> columns;
    // Bit i belongs to the column with enum value i, so counting up gives column order.
    for (std::size_t i = 0; i < m_hidden.size(); ++i) {
        if (m_hidden.test(i))
            columns.append(SortColumn(i));
    }
    return columns;
}

ShownColumns ShownColumns::hiding(const QList<SortColumn>& columns)
{
    ShownColumns shown;
    for (const SortColumn column : columns)
        shown.setHidden(column, true);
    return shown;
}

}  // namespace tavrel
