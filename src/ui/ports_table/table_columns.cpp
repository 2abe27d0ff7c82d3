// SPDX-License-Identifier: MIT
#include "table_columns.h"

#include <algorithm>

namespace tavrel {

namespace {

// The fixed columns in table order: protocol, port, state, pid. Their natural
// widths, and the least each needs for its widest content ("TCPv6",
// "65535", "ESTABLISHED", a seven-digit pid) with its gap to the next column.
// The header's first column is 8 px wider than the rows' one, as it always was.
constexpr std::array<double, 4> rowNatural{88, 92, 142, 78};
constexpr std::array<double, 4> rowLeast{70, 62, 112, 66};
constexpr std::array<double, 4> headerNatural{96, 92, 142, 78};
constexpr std::array<double, 4> headerLeast{78, 62, 112, 66};

// Local address, remote endpoint, process.
constexpr std::array<double, 3> flexShares{3, 3, 4};
// What one share keeps while the fixed columns give way: 60, 60 and 80 px.
constexpr double leastShare = 20;
// Below this the local address ("127.0.0.1") is cut: columns step aside.
constexpr double readableLocal = 100;

double sum(const std::array<double, 4>& widths)
{
    double total = 0;
    for (double w : widths)
        total += w;
    return total;
}

}  // namespace

ColumnWidths tableColumnWidths(double width, ColumnStrip strip, ColumnSet set)
{
    std::array<double, 4> natural = strip == ColumnStrip::header ? headerNatural : rowNatural;
    std::array<double, 4> least = strip == ColumnStrip::header ? headerLeast : rowLeast;
    std::array<double, 3> shares = flexShares;
    if (set != ColumnSet::all)
        shares[1] = 0;
    if (set == ColumnSet::noRemoteNoState)
        natural[2] = least[2] = 0;
    const double shareCount = shares[0] + shares[1] + shares[2];
    const double available = std::max(0.0, width);
    const double naturalFixed = sum(natural);
    const double leastFixed = sum(least);

    std::array<double, 4> fixed = natural;
    double share = 0;
    if (available >= naturalFixed + shareCount * leastShare) {
        share = (available - naturalFixed) / shareCount;
    } else if (available >= leastFixed + shareCount * leastShare) {
        // Every fixed column gives up the same part of what it can give.
        const double t = (available - leastFixed - shareCount * leastShare) / (naturalFixed - leastFixed);
        for (std::size_t i = 0; i < fixed.size(); ++i)
            fixed[i] = least[i] + t * (natural[i] - least[i]);
        share = leastShare;
    } else if (available >= leastFixed) {
        fixed = least;
        share = (available - leastFixed) / shareCount;
    } else {
        // Not even the fixed columns fit: they shrink alike, the others vanish.
        const double t = leastFixed > 0 ? available / leastFixed : 0;
        for (std::size_t i = 0; i < fixed.size(); ++i)
            fixed[i] = least[i] * t;
        share = 0;
    }
    return {fixed[0], fixed[1], shares[0] * share, shares[1] * share,
            fixed[2], fixed[3], shares[2] * share};
}

ColumnSet columnSetFor(double width)
{
    for (ColumnSet set : {ColumnSet::all, ColumnSet::noRemote}) {
        if (tableColumnWidths(width, ColumnStrip::rows, set)[2] >= readableLocal)
            return set;
    }
    return ColumnSet::noRemoteNoState;
}

ColumnWidths shownColumnWidths(double width, ColumnStrip strip)
{
    return tableColumnWidths(width, strip, columnSetFor(width));
}

namespace {

QVariantList asList(const ColumnWidths& widths)
{
    QVariantList list;
    for (double width : widths)
        list.append(width);
    return list;
}

}  // namespace

QVariantList TableColumns::rowWidths(qreal width) const
{
    return asList(shownColumnWidths(width, ColumnStrip::rows));
}

QVariantList TableColumns::headerWidths(qreal width) const
{
    return asList(shownColumnWidths(width, ColumnStrip::header));
}

}  // namespace tavrel
