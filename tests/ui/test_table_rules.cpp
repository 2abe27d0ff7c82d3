// SPDX-License-Identifier: MIT
// What the table computes without a window: the texts its row menu copies,
// which of the menu's actions apply, and how the columns share a width.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <numeric>

#include "controller_fixture.h"
#include "models/host_system.h"
#include "ports_table/row_actions.h"
#include "ports_table/table_columns.h"

using namespace tavrel;
using namespace tavrel::test;
using namespace Qt::StringLiterals;

TEST(RowCopyText, EachKindOfCopy)
{
    const PortEntryPtr connection = tcpEntry(5000, 1234)
                                        .tcp(TcpState::established)
                                        .remote("10.0.0.2", 443)
                                        .process("web.exe", u"C:\\Apps\\web.exe"_s)
                                        .services({"Svc", "Other"});
    const PortEntryPtr listener = tcpEntry(80, 77).process("srv");
    const PortEntryPtr v6 = udpEntry(53, 9).v6().local("::1", 53).process("dns", u""_s);
    // A name that reads backwards and a path with a tab: the row is copied as
    // the table shows it, with the hidden characters spelled out; the path
    // is copied as it is, so that it names the file.
    const PortEntryPtr disguised = tcpEntry(7, 8).process(u"\u202Etxt.exe"_s, u"C:\\a\tb.exe"_s);
    // Bytes of a name that did not decode are kept as a lone surrogate: no file name.
    const PortEntryPtr undecoded = tcpEntry(9, 10).process("x", u"/opt/x"_s + QChar(0xDC80));

    const struct {
        const char* name;
        PortEntryPtr entry;
        RowCopy what;
        std::optional<QString> text;
    } cases[] = {
        {"local", connection, RowCopy::localAddress, u"127.0.0.1:5000"_s},
        {"local v6", v6, RowCopy::localAddress, u"[::1]:53"_s},
        {"remote", connection, RowCopy::remoteAddress, u"10.0.0.2:443"_s},
        // What the table shows: a listener's remote end as the system gives it.
        {"listener's remote end", listener, RowCopy::remoteAddress, u"0.0.0.0:0"_s},
        {"no remote end", v6, RowCopy::remoteAddress, std::nullopt},
        {"pid", connection, RowCopy::pid, u"1234"_s},
        {"path", connection, RowCopy::path, u"C:\\Apps\\web.exe"_s},
        {"no path", listener, RowCopy::path, std::nullopt},
        {"empty path", v6, RowCopy::path, std::nullopt},
        {"row", connection, RowCopy::row,
         u"TCP\t5000\t127.0.0.1\t10.0.0.2:443\tESTABLISHED\t1234\tweb.exe (Svc, Other)"_s},
        {"row of a listener", listener, RowCopy::row, u"TCP\t80\t127.0.0.1\t0.0.0.0:0\tLISTENING\t77\tsrv"_s},
        {"row, hidden characters", disguised, RowCopy::row,
         u"TCP\t7\t127.0.0.1\t0.0.0.0:0\tLISTENING\t8\t⟨U+202E⟩txt.exe"_s},
        {"row of a UDP socket", v6, RowCopy::row, u"UDPv6\t53\t::1\t—\t—\t9\tdns"_s},
        {"path, hidden characters", disguised, RowCopy::path, u"C:\\a\tb.exe"_s},
        {"path that did not decode", undecoded, RowCopy::path, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowCopyText(*c.entry, c.what), c.text);
    }
}

TEST(RowMenuRules, CloseConnectionAndTerminate)
{
    // Closing follows closeBlock, tested by its own case table; the menu's
    // use of it is checked on RowActions below.
    const PortEntryPtr started = tcpEntry(80, 1234).startTime(500);
    const PortEntryPtr system = tcpEntry(80, 4).startTime(1);
    EXPECT_TRUE(canTerminate(*started, {started}));
    // The same pid started later is another process; an empty scan has none.
    EXPECT_FALSE(canTerminate(*started, {tcpEntry(81, 1234).startTime(900).build()}));
    EXPECT_FALSE(canTerminate(*started, {}));
    EXPECT_FALSE(canTerminate(*system, {system}));
}

TEST(RowActions, CopiesTheSelectionAndFollowsIt)
{
    ControllerFixture fixture;
    const PortEntryPtr withPath = tcpEntry(80, 501).process("web", u"/usr/bin/web"_s);
    const PortEntryPtr withoutPath = tcpEntry(81, 502).process("other");
    fixture.scan({withPath, withoutPath});
    RowActions actions;
    actions.setController(fixture.controller.get());
    QSignalSpy notices(&actions, &RowActions::notificationRequested);

    // Nothing selected: nothing to copy.
    EXPECT_FALSE(actions.hasEntry());
    EXPECT_FALSE(actions.copy(RowActions::CopyPid));

    fixture.controller->select(withPath);
    EXPECT_TRUE(actions.canCopyPath());
    EXPECT_EQ(actions.pid(), 501);
    EXPECT_EQ(actions.processName(), u"web"_s);
    ASSERT_TRUE(actions.copy(RowActions::CopyPath));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/usr/bin/web"_s);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), u"Сведения скопированы в буфер обмена"_s);

    fixture.controller->select(withoutPath);
    EXPECT_FALSE(actions.canCopyPath());
    EXPECT_FALSE(actions.copy(RowActions::CopyPath));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/usr/bin/web"_s);
    EXPECT_TRUE(actions.copy(RowActions::CopyPid));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"502"_s);
    // A number that names no copy does nothing.
    EXPECT_FALSE(actions.copy(99));
    EXPECT_EQ(notices.count(), 2);
}

// The menu's close item: shown for a TCP connection, enabled by closeBlock
// with the scan's rights and the selection's presence.
TEST(RowActions, CloseItemFollowsTheRightsOfTheScan)
{
    const bool linuxHost = buildHostSystem() == HostSystem::linuxOs;
    const PortEntryPtr connection = tcpEntry(5000, 501).tcp(TcpState::established).remote("10.0.0.2", 443).cookie(7);
    const PortEntryPtr listener = tcpEntry(80, 501).cookie(8);
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        ControllerFixture fixture;
        ScanResult result;
        result.entries = {connection, listener};
        result.elevated = elevated;
        fixture.scanResult(result);
        RowActions actions;
        actions.setController(fixture.controller.get());

        fixture.controller->select(connection);
        EXPECT_TRUE(actions.offersCloseConnection());
        EXPECT_EQ(actions.canCloseConnection(), elevated || !linuxHost);
        fixture.controller->select(listener);
        EXPECT_FALSE(actions.offersCloseConnection());
        EXPECT_FALSE(actions.canCloseConnection());
    }
}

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
