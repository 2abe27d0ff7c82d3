// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QPointer>

#include "window_fixture.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

using TableView = WindowTest;

PortEntryList fiveProcesses()
{
    return {
        tcpEntry(80, 501).process("web.exe"),
        tcpEntry(443, 502).process("tls.exe"),
        udpEntry(53, 503).process("dns.exe"),
        tcpEntry(135, 4).process("System"),
        tcpEntry(8080, 0).process("System Idle Process"),
    };
}

QList<QPointer<QObject>> tracked(const QList<QQuickItem*>& items)
{
    QList<QPointer<QObject>> out;
    for (QQuickItem* item : items)
        out.append(item);
    return out;
}

}  // namespace

TEST_F(TableView, HeaderClickSortsAndTurnsTheArrow)
{
    fixture.scan(fiveProcesses());
    QQuickItem* pidHeader = item("headerCell5");
    ASSERT_NE(pidHeader, nullptr);

    click(pidHeader);
    EXPECT_EQ(fixture.controller->sortColumn(), SortColumn::pid);
    EXPECT_TRUE(fixture.controller->ascending());
    QQuickItem* arrow = item("sortArrow", pidHeader);
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(waitFor([&] { return arrow->opacity() == 1.0 && arrow->rotation() == 0.0; }));
    EXPECT_TRUE(waitFor([&] { return item("sortArrow", item("headerCell1"))->opacity() == 0.0; }));
    EXPECT_EQ(fixture.controller->visibleEntries().first()->pid, 0u);

    click(pidHeader);
    EXPECT_FALSE(fixture.controller->ascending());
    EXPECT_TRUE(waitFor([&] { return arrow->rotation() == 180.0; }));
    EXPECT_EQ(fixture.controller->visibleEntries().first()->pid, 503u);
}

TEST_F(TableView, RowsReplayTheirEntranceAfterASortButNotAfterARefresh)
{
    const PortEntryList entries = fiveProcesses();
    fixture.scan(entries);
    ASSERT_TRUE(waitFor([&] { return rowSlots().size() == 5; }));
    const auto firstEntrances = tracked(items("rowEntrance"));
    ASSERT_EQ(firstEntrances.size(), 5);
    ASSERT_TRUE(waitFor([&] {
        for (QQuickItem* e : items("rowEntrance"))
            if (e->property("driver").toReal() < 1.0)
                return false;
        return true;
    }));

    fixture.scan(rescanned(entries));
    QTest::qWait(50);
    const auto afterRefresh = tracked(items("rowEntrance"));
    EXPECT_EQ(afterRefresh, firstEntrances);
    for (QQuickItem* e : items("rowEntrance"))
        EXPECT_EQ(e->property("driver").toReal(), 1.0);

    fixture.controller->sortBy(SortColumn::process);
    EXPECT_TRUE(waitFor([&] {
        for (const auto& old : firstEntrances)
            if (old)
                return false;
        return true;
    }));
    const QList<QQuickItem*> replayed = items("rowEntrance");
    ASSERT_EQ(replayed.size(), 5);
    // The new rows start over, the later ones after their own delay.
    EXPECT_TRUE(std::any_of(replayed.begin(), replayed.end(),
                            [](QQuickItem* e) { return e->property("driver").toReal() < 1.0; }));
}

TEST_F(TableView, RowDelaysGrowTenMillisecondsUpToTwentyFour)
{
    PortEntryList many;
    for (int i = 0; i < 30; ++i)
        many.append(tcpEntry(quint16(1000 + i), quint32(600 + i)));
    fixture.scan(many);
    window->resize(1360, 2000);  // room for all thirty rows
    ASSERT_TRUE(waitFor([&] { return rowSlots().size() == 30; }));
    const auto built = rowSlots();
    for (int index : {0, 1, 23, 24, 29}) {
        QQuickItem* entrance = item("rowEntrance", built.value(index));
        ASSERT_NE(entrance, nullptr) << index;
        EXPECT_EQ(entrance->property("delay").toInt(), 10 * std::min(index, 24)) << index;
    }
}

TEST_F(TableView, ClickSelectsAndOpensThePanelSecondClickCloses)
{
    fixture.scan(fiveProcesses());
    click(settledRowAt(1));
    ASSERT_EQ(fixture.controller->selected(), fixture.controller->visibleEntries().at(1));
    EXPECT_TRUE(rowSlots().value(1)->property("isSelected").toBool());
    ASSERT_TRUE(waitFor([&] { return panel() != nullptr; }));
    EXPECT_EQ(item("panelProcessName")->property("text").toString(), "web.exe");

    click(settledRowAt(2));  // another row while the panel is open
    EXPECT_EQ(fixture.controller->selected(), fixture.controller->visibleEntries().at(2));
    EXPECT_FALSE(rowSlots().value(1)->property("isSelected").toBool());

    click(rowAt(2));
    EXPECT_EQ(fixture.controller->selected(), nullptr);
    EXPECT_TRUE(waitFor([&] { return panel() == nullptr; }));
}

TEST_F(TableView, SelectionSurvivesARefreshAsTheNewEntry)
{
    const PortEntryList entries = fiveProcesses();
    fixture.scan(entries);
    click(settledRowAt(3));
    const PortEntryPtr before = fixture.controller->selected();
    ASSERT_NE(before, nullptr);

    // The selected socket in a new state: the row now shows the new entry.
    PortEntryList next = rescanned(entries);
    for (PortEntryPtr& entry : next) {
        if (entry->localPort == before->localPort)
            entry = EntryBuilder{*entry}.tcp(TcpState::closeWait).build();
    }
    fixture.scan(next);
    EXPECT_NE(fixture.controller->selected(), before);
    EXPECT_EQ(fixture.controller->selected()->localPort, before->localPort);
    EXPECT_EQ(fixture.controller->selected()->state, TcpState::closeWait);
    EXPECT_TRUE(rowSlots().value(3)->property("isSelected").toBool());
    EXPECT_EQ(items("portRow").size(), 5);
}

TEST_F(TableView, CellsShowProtocolStateAndProcessKind)
{
    fixture.scan({
        udpEntry(53, 503).process("dns.exe"),
        tcpEntry(135, 4).process("System").services({"RpcSs", "DcomLaunch"}),
        tcpEntry(445, 0).process("System Idle Process"),
        tcpEntry(8080, 8).process("app.exe"),
    });
    ASSERT_TRUE(waitFor([&] { return rowSlots().size() == 4; }));

    QQuickItem* udp = rowAt(0);
    EXPECT_EQ(item("remoteEndpoint", udp)->property("text").toString(), "\u2014");
    EXPECT_EQ(item("protocolBadge", udp)->property("color").value<QColor>().rgba(), 0xFFF6AD55);
    EXPECT_EQ(item("stateBadge", udp)->property("text").toString(), "\u2014");
    EXPECT_EQ(item("stateBadge", udp)->property("color").value<QColor>().rgba(), 0xFFF6AD55);
    EXPECT_FALSE(item("servicesText", udp)->isVisible());
    EXPECT_EQ(item("protocolBadge", rowAt(1))->property("color").value<QColor>().rgba(), 0xFFB794F6);
    EXPECT_EQ(item("stateBadge", rowAt(1))->property("color").value<QColor>().rgba(), 0xFF9F7AEA);
    EXPECT_EQ(item("servicesText", rowAt(1))->property("text").toString(), "RpcSs, DcomLaunch");

    const struct {
        int row;
        const char* glyph;
    } glyphs[] = {{0, "apps"}, {1, "settings_suggest"}, {2, "settings_suggest"}, {3, "apps"}};
    for (const auto& g : glyphs)
        EXPECT_EQ(item("processGlyph", rowAt(g.row))->property("name").toString(), g.glyph) << g.row;
}

TEST_F(TableView, LongTextsAreCutOnOneLine)
{
    const QString longName = QString("very-long-process-name-").repeated(12) + ".exe";
    fixture.scan({tcpEntry(80, 900)
                      .v6()
                      .local("fe80::1234:5678:9abc:def0:1234%eth-with-a-long-interface-name", 80)
                      .process(longName)
                      .services(QStringList(30, QStringLiteral("LongServiceName")))});
    ASSERT_TRUE(waitFor([&] { return rowAt(0) != nullptr; }));
    QQuickItem* row = rowAt(0);
    for (const char* name : {"processName", "servicesText", "localAddress"}) {
        QQuickItem* text = item(name, row);
        EXPECT_TRUE(text->property("truncated").toBool()) << name;
        EXPECT_EQ(text->property("lineCount").toInt(), 1) << name;
    }
    EXPECT_LE(row->height(), 46);
}

TEST_F(TableView, EmptyStateReplacesTheRowsAndSortStillWorks)
{
    EXPECT_NE(item("emptyState"), nullptr);  // before the first scan
    fixture.scan({});
    ASSERT_NE(item("emptyState"), nullptr);
    click(item("headerCell0"));
    EXPECT_EQ(fixture.controller->sortColumn(), SortColumn::protocol);
    EXPECT_NE(item("emptyState"), nullptr);

    fixture.scan(fiveProcesses());
    EXPECT_TRUE(waitFor([&] { return item("emptyState") == nullptr && rowSlots().size() == 5; }));
}

TEST_F(TableView, HeaderAndRowColumnWidths)
{
    fixture.scan(fiveProcesses());
    ASSERT_TRUE(waitFor([&] { return rowAt(0) != nullptr; }));
    const int fixed[][2] = {{0, 96}, {1, 92}, {4, 142}, {5, 78}};
    for (const auto& f : fixed)
        EXPECT_EQ(item(QStringLiteral("headerCell%1").arg(f[0]))->width(), f[1]) << f[0];
    const qreal local = item("headerCell2")->width();
    EXPECT_EQ(item("headerCell3")->width(), local);
    EXPECT_NEAR(item("headerCell6")->width(), local * 4 / 3, 0.01);

    // Header titles and row cells both begin 20 px in from the table's edge.
    QQuickItem* table = item("portsTable");
    const qreal headerLeft = item("headerCell0")->mapToItem(table, QPointF()).x();
    const qreal badgeLeft = item("protocolBadge", rowAt(0))->mapToItem(table, QPointF()).x();
    EXPECT_EQ(headerLeft, 20);
    EXPECT_EQ(badgeLeft, 20);  // the box 12 px in, its cells 8 px inside it
}

TEST_F(TableView, RowLooksFollowHoverAndSelection)
{
    fixture.scan(fiveProcesses());
    QQuickItem* row = settledRowAt(1);
    ASSERT_NE(row, nullptr);
    QQuickItem* box = item("rowBox", row);
    QObject* border = box->property("border").value<QObject*>();
    ASSERT_NE(border, nullptr);
    // A look is reached once its 200 ms animation is over.
    auto reaches = [&](QRgb fill, double fillAlpha, QRgb edge, double edgeAlpha) {
        return waitFor([&] {
            const QColor f = box->property("color").value<QColor>();
            const QColor e = border->property("color").value<QColor>();
            return (f.rgb() & 0xFFFFFF) == (fill & 0xFFFFFF) && std::abs(f.alphaF() - fillAlpha) < 0.01
                && (e.rgb() & 0xFFFFFF) == (edge & 0xFFFFFF) && std::abs(e.alphaF() - edgeAlpha) < 0.01;
        });
    };
    EXPECT_EQ(box->property("color").value<QColor>().alpha(), 0);
    EXPECT_EQ(border->property("color").value<QColor>().alpha(), 0);

    QTest::mouseMove(window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    EXPECT_TRUE(reaches(0x261E3C, 0.75, 0xFFFFFF, 0.12)) << "hovered";

    click(row);
    EXPECT_TRUE(reaches(0x7C3AED, 0.22, 0xB794F6, 0.70)) << "selected";

    QTest::mouseMove(window, QPoint(5, window->height() - 5));
    fixture.controller->clearSelection();
    EXPECT_TRUE(waitFor([&] { return box->property("color").value<QColor>().alpha() == 0; })) << "neither";
}
