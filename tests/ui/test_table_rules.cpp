// SPDX-License-Identifier: MIT
// What the table computes without a window: how the columns share a width.
#include <gtest/gtest.h>

#include <numeric>

#include "ports_table/table_columns.h"

using namespace tavrel;

TEST(TableColumns, ShareTheWidthWithoutOverlap)
{
    for (ColumnStrip strip : {ColumnStrip::rows, ColumnStrip::header}) {
        const double first = strip == ColumnStrip::rows ? 88 : 96;
        // Wide: the fixed columns at their widths, the rest shared 3 : 3 : 4.
        const ColumnWidths wide = tableColumnWidths(1320, strip);
        EXPECT_EQ(wide[0], first);
        EXPECT_EQ(wide[1], 92);
        EXPECT_EQ(wide[4], 142);
        EXPECT_EQ(wide[5], 78);
        EXPECT_DOUBLE_EQ(wide[2], wide[3]);
        EXPECT_DOUBLE_EQ(wide[6], wide[2] * 4 / 3);

        // At any width the columns fill it exactly, or fit in it, and each
        // column only grows with the width.
        ColumnWidths before{};
        for (double width = 0; width <= 1600; width += 7) {
            const ColumnWidths widths = tableColumnWidths(width, strip);
            const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
            EXPECT_LE(sum, width + 1e-6) << width;
            for (std::size_t i = 0; i < widths.size(); ++i) {
                EXPECT_GE(widths[i], 0) << width;
                EXPECT_GE(widths[i] + 1e-9, before[i]) << "column " << i << " at " << width;
            }
            before = widths;
        }
        // The rows of a window at its least width (900 px, the panel closed)
        // keep every column readable: the flexible ones at least 60 px.
        const ColumnWidths narrow = tableColumnWidths(900 - 40, strip);
        EXPECT_NEAR(std::accumulate(narrow.begin(), narrow.end(), 0.0), 860, 1e-6);
        EXPECT_GE(narrow[2], 60);
        EXPECT_GE(narrow[6], 80);
        EXPECT_EQ(tableColumnWidths(-5, strip), ColumnWidths{});
    }
}

// Beside the open details panel in a small window the columns of little use
// at a glance step aside, so those left stay readable; wide enough, all show.
TEST(TableColumns, ColumnsStepAsideWhereTheLocalAddressWouldBeCut)
{
    const struct {
        double tableWidth;
        ColumnSet set;
    } cases[] = {
        {900, ColumnSet::all},                 // least window, panel closed
        {1360 - 380, ColumnSet::all},          // a usual window, panel open
        {1100 - 380, ColumnSet::noRemote},
        {900 - 380, ColumnSet::noRemoteNoState},  // least window, panel open
    };
    for (const auto& c : cases) {
        const double width = c.tableWidth - 40;
        EXPECT_EQ(columnSetFor(width), c.set) << c.tableWidth;
        for (ColumnStrip strip : {ColumnStrip::rows, ColumnStrip::header}) {
            const ColumnWidths widths = shownColumnWidths(width, strip);
            EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0.0), width + 1e-6) << c.tableWidth;
            EXPECT_EQ(widths[3] == 0, c.set != ColumnSet::all) << c.tableWidth;
            EXPECT_EQ(widths[4] == 0, c.set == ColumnSet::noRemoteNoState) << c.tableWidth;
        }
        // What is shown is readable: an IPv4 address, a process name.
        const ColumnWidths rows = shownColumnWidths(width, ColumnStrip::rows);
        EXPECT_GE(rows[2], 90) << c.tableWidth;
        EXPECT_GE(rows[6], 120) << c.tableWidth;
    }
    // Narrower never shows more columns.
    ColumnSet before = ColumnSet::noRemoteNoState;
    for (double width = 300; width <= 1600; width += 5) {
        const ColumnSet set = columnSetFor(width);
        EXPECT_LE(int(set), int(before)) << width;
        before = set;
    }
}
