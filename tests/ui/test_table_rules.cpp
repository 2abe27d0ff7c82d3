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
        EXPECT_EQ(wide[7], 92);
        EXPECT_EQ(wide[9], 96);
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
// Columns the user hid leave their room to the others first.
TEST(TableColumns, ColumnsStepAsideWhereTheLocalAddressWouldBeCut)
{
    ColumnMask noTraffic;
    noTraffic.set(7).set(8).set(9);
    const struct {
        double tableWidth;
        ColumnMask hidden;
        StepAside step;
    } cases[] = {
        {1600, {}, StepAside::none},                      // a large window, panel closed
        {1360, {}, StepAside::none},                      // a usual window, panel closed
        {1360 - 380, {}, StepAside::remote},              // a usual window, panel open
        {900, {}, StepAside::remoteTraffic},              // least window, panel closed
        {1100 - 380, {}, StepAside::remoteTraffic},
        {900 - 380, {}, StepAside::remoteTrafficState},   // least window, panel open
        // Without the traffic columns, as the table was before it had them.
        {900, noTraffic, StepAside::none},
        {1360 - 380, noTraffic, StepAside::none},
        {1100 - 380, noTraffic, StepAside::remote},
        {900 - 380, noTraffic, StepAside::remoteTrafficState},
    };
    for (const auto& c : cases) {
        const double width = c.tableWidth - 40;
        EXPECT_EQ(stepAsideFor(width, c.hidden), c.step) << c.tableWidth << " " << c.hidden;
        const ColumnMask omitted = c.hidden | stepAsideMask(c.step);
        for (ColumnStrip strip : {ColumnStrip::rows, ColumnStrip::header}) {
            const ColumnWidths widths = shownColumnWidths(width, strip, c.hidden);
            EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0.0), width + 1e-6) << c.tableWidth;
            for (std::size_t column = 0; column < widths.size(); ++column)
                EXPECT_EQ(widths[column] == 0, omitted.test(column)) << c.tableWidth << " column " << column;
        }
        // What is shown is readable: an IPv4 address, a process name.
        const ColumnWidths rows = shownColumnWidths(width, ColumnStrip::rows, c.hidden);
        EXPECT_GE(rows[2], 90) << c.tableWidth;
        EXPECT_GE(rows[6], 120) << c.tableWidth;
    }
    // Narrower never shows more columns.
    for (const ColumnMask hidden : {ColumnMask{}, noTraffic}) {
        StepAside before = StepAside::remoteTrafficState;
        for (double width = 300; width <= 1600; width += 5) {
            const StepAside step = stepAsideFor(width, hidden);
            EXPECT_LE(int(step), int(before)) << width;
            before = step;
        }
    }
}
