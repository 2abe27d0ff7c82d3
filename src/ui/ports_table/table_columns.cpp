// SPDX-License-Identifier: MIT
#include "table_columns.h"

#include <algorithm>

namespace tavrel {

namespace {

struct ColumnRule {
    // The fixed columns' natural width and the least each needs for its
    // widest content ("TCPv6", "65535", "ESTABLISHED", a seven-digit pid,
    // "1023,9 МБ", "нет данных") with its gap to the next column; the rows'
    // and the header's. The header's first column is 8 px wider than the
    // rows' one, as it always was.
    double rowNatural = 0;
    double rowLeast = 0;
    double headerNatural = 0;
    double headerLeast = 0;
    // A flexible column's part of what the fixed ones leave; 0 for a fixed one.
    double share = 0;
};

constexpr std::array<ColumnRule, tableColumnCount> rules{{
    {88, 70, 96, 78, 0},    // protocol
    {92, 62, 92, 62, 0},    // port
    {0, 0, 0, 0, 3},        // local address
    {0, 0, 0, 0, 3},        // remote endpoint
    {142, 112, 142, 112, 0},  // state
    {78, 66, 78, 66, 0},    // pid
    {0, 0, 0, 0, 4},        // process
    {92, 80, 92, 80, 0},    // received
    {92, 80, 92, 80, 0},    // sent
    {96, 84, 96, 84, 0},    // rate
}};

constexpr std::size_t localAddress = 2;
constexpr std::size_t remoteEndpoint = 3;
constexpr std::size_t state = 4;
constexpr std::size_t trafficColumns[] = {7, 8, 9};

// What one share keeps while the fixed columns give way: 60, 60 and 80 px.
constexpr double leastShare = 20;
// Below this the local address ("127.0.0.1") is cut: columns step aside.
constexpr double readableLocal = 100;

}  // namespace

ColumnMask stepAsideMask(StepAside step)
{
    ColumnMask mask;
    if (step >= StepAside::remote)
        mask.set(remoteEndpoint);
    if (step >= StepAside::remoteTraffic) {
        for (std::size_t column : trafficColumns)
            mask.set(column);
    }
    if (step >= StepAside::remoteTrafficState)
        mask.set(state);
    return mask;
}

ColumnWidths tableColumnWidths(double width, ColumnStrip strip, ColumnMask omitted)
{
    const bool header = strip == ColumnStrip::header;
    ColumnWidths natural{};
    ColumnWidths least{};
    ColumnWidths shares{};
    double naturalFixed = 0;
    double leastFixed = 0;
    double shareCount = 0;
    for (std::size_t i = 0; i < tableColumnCount; ++i) {
        if (omitted.test(i))
            continue;
        natural[i] = header ? rules[i].headerNatural : rules[i].rowNatural;
        least[i] = header ? rules[i].headerLeast : rules[i].rowLeast;
        shares[i] = rules[i].share;
        naturalFixed += natural[i];
        leastFixed += least[i];
        shareCount += shares[i];
    }
    const double available = std::max(0.0, width);

    ColumnWidths fixed = natural;
    double share = 0;
    if (available >= naturalFixed + shareCount * leastShare) {
        share = shareCount > 0 ? (available - naturalFixed) / shareCount : 0;
    } else if (available >= leastFixed + shareCount * leastShare) {
        // Every fixed column gives up the same part of what it can give.
        const double t = (available - leastFixed - shareCount * leastShare) / (naturalFixed - leastFixed);
        for (std::size_t i = 0; i < fixed.size(); ++i)
            fixed[i] = least[i] + t * (natural[i] - least[i]);
        share = leastShare;
    } else if (available >= leastFixed) {
        fixed = least;
        share = shareCount > 0 ? (available - leastFixed) / shareCount : 0;
    } else {
        // Not even the fixed columns fit: they shrink alike, the others vanish.
        const double t = leastFixed > 0 ? available / leastFixed : 0;
        for (std::size_t i = 0; i < fixed.size(); ++i)
            fixed[i] = least[i] * t;
        share = 0;
    }
    ColumnWidths widths{};
    for (std::size_t i = 0; i < tableColumnCount; ++i)
        widths[i] = shares[i] > 0 ? shares[i] * share : fixed[i];
    return widths;
}

StepAside stepAsideFor(double width, ColumnMask hidden)
{
    for (StepAside step : {StepAside::none, StepAside::remote, StepAside::remoteTraffic}) {
        if (tableColumnWidths(width, ColumnStrip::rows, hidden | stepAsideMask(step))[localAddress] >=
            readableLocal)
            return step;
    }
    return StepAside::remoteTrafficState;
}

ColumnWidths shownColumnWidths(double width, ColumnStrip strip, ColumnMask hidden)
{
    return tableColumnWidths(width, strip, hidden | stepAsideMask(stepAsideFor(width, hidden)));
}

namespace {

QVariantList asList(const ColumnWidths& widths)
{
    QVariantList list;
    for (double width : widths)
        list.append(width);
    return list;
}

ColumnMask maskOf(const QList<int>& columns)
{
    ColumnMask mask;
    for (int column : columns) {
        if (column >= 0 && std::size_t(column) < tableColumnCount)
            mask.set(std::size_t(column));
    }
    return mask;
}

}  // namespace

QVariantList TableColumns::rowWidths(qreal width, const QList<int>& hidden) const
{
    return asList(shownColumnWidths(width, ColumnStrip::rows, maskOf(hidden)));
}

QVariantList TableColumns::headerWidths(qreal width, const QList<int>& hidden) const
{
    return asList(shownColumnWidths(width, ColumnStrip::header, maskOf(hidden)));
}

}  // namespace tavrel
