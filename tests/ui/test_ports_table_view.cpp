// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>

#include "window_fixture.h"

using namespace tavrel;
using namespace tavrel::test;
using namespace Qt::StringLiterals;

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

namespace {

// `count` listeners from port `first` on, pids 2000 + port, in port order.
PortEntryList ports(int first, int count)
{
    PortEntryList entries;
    for (int i = 0; i < count; ++i) {
        const int port = first + i;
        entries.append(tcpEntry(quint16(port), quint32(2000 + port)).process(QStringLiteral("app%1").arg(port)));
    }
    return entries;
}

class TableInteraction : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Keys and the focus go to the active window, as on a desktop.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    QQuickItem* list() const { return item("portsList"); }
    QQuickItem* table() const { return item("portsTable"); }

    // The row slot showing `port`, if the list has built one.
    QQuickItem* slotOfPort(int port) const
    {
        // Every slot, a row still fading out included.
        for (QQuickItem* slot : items(QStringLiteral("rowSlot")))
            if (slot->property("localPort").toInt() == port)
                return slot;
        return nullptr;
    }

    int selectedPort() const
    {
        const PortEntryPtr selected = fixture.controller->selected();
        return selected ? int(selected->localPort) : -1;
    }

    // Whether the row slot of `port` lies wholly inside the list's viewport.
    bool inView(int port) const
    {
        QQuickItem* slot = slotOfPort(port);
        if (!slot || !slot->isVisible())
            return false;
        const qreal top = slot->y() - list()->property("contentY").toReal();
        return top >= -0.5 && top + slot->height() <= list()->height() + 0.5;
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window, k, modifiers);
    }

    QPoint centreOf(QQuickItem* target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    // The first row slot whose top is in the viewport, and how far below the
    // viewport's top it stands.
    std::pair<int, qreal> firstInView() const
    {
        const qreal contentY = list()->property("contentY").toReal();
        int port = -1;
        qreal offset = 0;
        for (QQuickItem* slot : rowSlots()) {
            const qreal top = slot->y() - contentY;
            if (!slot->isVisible() || slot->property("closing").toBool() || top < -0.5)
                continue;
            if (port < 0 || top < offset) {
                port = slot->property("localPort").toInt();
                offset = top;
            }
        }
        return {port, offset};
    }

    bool transitionsDone() const
    {
        for (QQuickItem* slot : items(QStringLiteral("rowSlot")))
            if (slot->property("closing").toBool())
                return false;
        return true;
    }
};

}  // namespace

TEST_F(TableInteraction, KeysMoveTheSelectionAndKeepItInView)
{
    fixture.scan(ports(100, 60));
    QQuickItem* first = settledRowAt(0);
    ASSERT_NE(first, nullptr);

    // A click gives the table the focus (and selects the row).
    click(first);
    ASSERT_TRUE(waitFor([&] { return list()->hasActiveFocus(); }));
    EXPECT_EQ(selectedPort(), 100);
    // A click marks nothing: the ring is the keyboard's.
    EXPECT_FALSE(item("focusRing", slotOfPort(100))->isVisible());

    const int page = int(list()->height() / 46) - 1;
    const struct {
        Qt::Key key;
        int port;
    } steps[] = {
        {Qt::Key_Down, 101}, {Qt::Key_Down, 102}, {Qt::Key_Up, 101},  {Qt::Key_End, 159},
        {Qt::Key_Up, 158},   {Qt::Key_Home, 100}, {Qt::Key_PageDown, 100 + page},
        {Qt::Key_PageDown, 100 + 2 * page},     {Qt::Key_PageUp, 100 + page},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QTest::toString(step.key));
        key(step.key);
        EXPECT_EQ(selectedPort(), step.port);
        EXPECT_TRUE(waitFor([&] { return inView(step.port); }));
        // The panel shows the selection, as after a click.
        EXPECT_TRUE(waitFor([&] { return panel() != nullptr; }));
    }

    // Enter closes the panel and opens it again on the same row.
    const int port = selectedPort();
    key(Qt::Key_Return);
    EXPECT_FALSE(fixture.controller->hasSelection());
    key(Qt::Key_Return);
    EXPECT_EQ(selectedPort(), port);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(fixture.controller->hasSelection());
    // With nothing selected the arrows start from the last row the keyboard was on.
    key(Qt::Key_Down);
    EXPECT_EQ(selectedPort(), port + 1);

    // The ring shows where the keyboard is.
    EXPECT_TRUE(waitFor([&] {
        QQuickItem* ring = item("focusRing", slotOfPort(port + 1));
        return ring && ring->isVisible();
    }));
}

// The keyboard moves from where the selected row stood once its socket has
// closed: ↓ takes the row that took its place, not a row by a stale number.
TEST_F(TableInteraction, DownAfterTheSelectedSocketClosed)
{
    fixture.scan(ports(20000, 30));
    QQuickItem* row = settledRowAt(11);
    ASSERT_NE(row, nullptr);
    click(row);
    ASSERT_EQ(selectedPort(), 20011);
    ASSERT_TRUE(waitFor([&] { return list()->hasActiveFocus(); }));

    PortEntryList next = ports(20000, 30);
    next.removeAt(11);
    next.remove(2, 3);  // rows above it close as well
    fixture.scan(next);
    ASSERT_TRUE(waitFor([&] { return slotOfPort(20011) == nullptr; }));
    key(Qt::Key_Down);
    EXPECT_EQ(selectedPort(), 20012);
    key(Qt::Key_Down);
    EXPECT_EQ(selectedPort(), 20013);
    key(Qt::Key_Up);
    EXPECT_EQ(selectedPort(), 20012);
    EXPECT_TRUE(waitFor([&] {
        QQuickItem* ring = item("focusRing", slotOfPort(20012));
        return ring && ring->isVisible();
    }));
}

TEST_F(TableInteraction, TabReachesTheTable)
{
    fixture.scan(ports(100, 5));
    ASSERT_NE(settledRowAt(0), nullptr);
    for (int i = 0; i < 40 && !list()->hasActiveFocus(); ++i)
        key(Qt::Key_Tab);
    ASSERT_TRUE(list()->hasActiveFocus());
    // No row yet: the ring goes round the list; the first arrow takes the first row.
    EXPECT_TRUE(item("tableFocusRing")->isVisible());
    key(Qt::Key_Down);
    EXPECT_EQ(selectedPort(), 100);
    EXPECT_TRUE(waitFor([&] { return !item("tableFocusRing")->isVisible(); }));
}

TEST_F(TableInteraction, DoubleClickOpensThePanelAndLeavesItOpen)
{
    fixture.scan(ports(100, 5));
    QQuickItem* row = settledRowAt(1);
    ASSERT_NE(row, nullptr);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(row));
    QTest::qWait(50);
    EXPECT_EQ(selectedPort(), 101);
    EXPECT_TRUE(waitFor([&] { return panel() != nullptr; }));
    // Again on the open row: it stays open.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(row));
    QTest::qWait(50);
    EXPECT_EQ(selectedPort(), 101);
}

TEST_F(TableInteraction, RightClickSelectsTheRowAndItsMenuActs)
{
    // As root, with the sockets' cookies: what closing a connection takes on Linux.
    ScanResult result;
    result.elevated = true;
    result.entries = {
        tcpEntry(80, 501).process("web", u"/usr/bin/web"_s).startTime(10),
        tcpEntry(5000, 502).tcp(TcpState::established).remote("10.0.0.2", 443).process("client").startTime(20)
            .cookie(77),
    };
    fixture.scanResult(result);
    ASSERT_NE(settledRowAt(1), nullptr);
    auto menuItem = [&](const char* name) { return item(QString::fromLatin1(name)); };

    // The listener: copy its path, no connection to close. The menu is made
    // by its first right-click.
    click(rowAt(0), Qt::RightButton);
    QObject* menu = table()->findChild<QObject*>("rowMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(selectedPort(), 80);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    EXPECT_TRUE(menuItem("copyPath")->isEnabled());
    // No caption is cut.
    for (const char* name : {"copyLocalAddress", "copyRemoteAddress", "copyPid", "copyPath", "copyRow",
                             "onlyThisProcess", "portHistory", "processHistory", "terminateProcess"}) {
        EXPECT_GE(menuItem(name)->width() + 0.5, menuItem(name)->implicitWidth()) << name;
    }
    EXPECT_FALSE(menuItem("closeConnection")->isVisible());
    EXPECT_TRUE(menuItem("terminateProcess")->isEnabled());
    click(menuItem("copyPath"));
    EXPECT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"/usr/bin/web"_s);
    // The table has the keyboard again once the menu has gone, with no ring:
    // the menu came from a click.
    EXPECT_TRUE(waitFor([&] { return list()->hasActiveFocus(); }));
    QTest::qWait(50);
    EXPECT_FALSE(item("focusRing", rowAt(0))->isVisible());
    QQuickItem* toasts = item("toasts");
    EXPECT_TRUE(waitFor([&] { return toasts->property("showing").toBool(); }));
    EXPECT_EQ(toasts->property("text").toString(), u"Сведения скопированы в буфер обмена"_s);

    // The connection: no path to copy, a connection to close; the actions
    // that run the page's flows reach it.
    QSignalSpy closeAsked(item("homePage")->findChild<QObject*>("selection"), SIGNAL(confirmationRequested()));
    click(rowAt(1), Qt::RightButton);
    EXPECT_EQ(selectedPort(), 5000);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    EXPECT_FALSE(menuItem("copyPath")->isEnabled());
    EXPECT_TRUE(menuItem("closeConnection")->isVisible());
    click(menuItem("closeConnection"));
    EXPECT_EQ(closeAsked.count(), 1);
    QObject* confirm = item("homePage") ? item("homePage")->findChild<QObject*>("confirmDialog") : nullptr;
    if (!confirm)
        confirm = window->contentItem()->findChild<QObject*>("confirmDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(waitFor([&] { return confirm->property("opened").toBool(); }));
    click(item("dialogCancel"));
    EXPECT_TRUE(waitFor([&] { return !confirm->property("visible").toBool(); }));

    // The row's cells, tab-separated.
    click(rowAt(1), Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    click(menuItem("copyRow"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"TCP\t5000\t127.0.0.1\t10.0.0.2:443\tESTABLISHED\t502\tclient"_s);
    EXPECT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); }));

    // Terminate asks the page's confirmation for the selected process.
    click(rowAt(1), Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    click(menuItem("terminateProcess"));
    EXPECT_TRUE(waitFor([&] { return confirm->property("opened").toBool(); }));
    QQuickItem* question = item("confirmText");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->property("text").toString().contains(u"502"_s));
    click(item("dialogCancel"));
    EXPECT_TRUE(waitFor([&] { return !confirm->property("visible").toBool(); }));

    // Only this process: the controller's filter of that pid.
    click(rowAt(1), Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    click(menuItem("onlyThisProcess"));
    EXPECT_EQ(fixture.controller->processFilterPid(), 502);
    EXPECT_EQ(fixture.controller->processFilterName(), u"client"_s);
    EXPECT_EQ(fixture.controller->visibleEntries().size(), 1);
}

TEST_F(TableInteraction, NewAndClosedSocketsAreHighlightedAfterARefresh)
{
    fixture.scan(ports(100, 6));
    ASSERT_NE(settledRowAt(5), nullptr);
    // The first scan marks nothing.
    for (QQuickItem* slot : rowSlots())
        EXPECT_EQ(slot->property("newTint").toReal(), 0.0);

    // 102 closes, 106 opens.
    PortEntryList next = ports(100, 7);
    next.removeAt(2);
    fixture.scan(next);
    // The controller's lists are the new scan's at once.
    EXPECT_EQ(fixture.controller->visibleEntries().size(), 6);
    EXPECT_EQ(fixture.controller->lastNewCount(), 1);
    EXPECT_EQ(fixture.controller->lastClosedCount(), 1);

    ASSERT_TRUE(waitFor([&] { return slotOfPort(106) != nullptr; }));
    QPointer<QQuickItem> added = slotOfPort(106);
    QPointer<QQuickItem> closed = slotOfPort(102);
    ASSERT_NE(closed, nullptr);
    EXPECT_GT(added->property("newTint").toReal(), 0.5);
    EXPECT_TRUE(item("changeTint", added)->isVisible());
    EXPECT_TRUE(closed->property("closing").toBool());
    // The closed row fades out in red, then goes; the new row's tint fades out.
    EXPECT_TRUE(waitFor([&] { return closed && closed->property("closeFade").toReal() > 0.2; }));
    EXPECT_TRUE(waitFor([&] { return closed.isNull() || !closed->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return added->property("newTint").toReal() == 0.0; }));
    EXPECT_FALSE(item("changeTint", added)->isVisible());
    // Rows that stayed were never tinted, nor played their entrance again.
    EXPECT_EQ(slotOfPort(101)->property("newTint").toReal(), 0.0);
    EXPECT_EQ(item("rowEntrance", slotOfPort(101))->property("driver").toReal(), 1.0);

    // A sort is no refresh: nothing is marked.
    fixture.controller->sortBy(SortColumn::process);
    QTest::qWait(50);
    for (QQuickItem* slot : rowSlots())
        EXPECT_EQ(slot->property("newTint").toReal(), 0.0);
}

TEST_F(TableInteraction, TheViewKeepsItsPlaceAcrossARefresh)
{
    fixture.scan(ports(1000, 200));
    ASSERT_NE(settledRowAt(0), nullptr);

    // At the top, rows that come above stay in view: the list stays at its top.
    fixture.scan(ports(990, 210));
    EXPECT_TRUE(waitFor([&] { return transitionsDone() && firstInView().first == 990; }));
    EXPECT_NEAR(firstInView().second, 0, 0.5);

    // Scrolled down: rows that come and go above leave the first row in view where it was.
    list()->setProperty("contentY", list()->property("originY").toReal() + 100 * 46 + 20);
    ASSERT_TRUE(waitFor([&] { return firstInView().first >= 0; }));
    const auto [port, offset] = firstInView();
    PortEntryList next = ports(980, 230);
    next.remove(20, 5);  // 1000..1004 close, 980..989 are new
    fixture.scan(next);
    EXPECT_TRUE(waitFor([&] { return transitionsDone(); }));
    QTest::qWait(400);  // the rows below close up after the closed ones
    EXPECT_EQ(firstInView().first, port);
    EXPECT_NEAR(firstInView().second, offset, 0.5);

    // Rows just above the first in view (built, near the viewport) close and
    // others open there, and a row from far above moves below: the same.
    const auto [nearPort, nearOffset] = firstInView();
    PortEntryList near;
    for (const PortEntryPtr& entry : next) {
        const int p = entry->localPort;
        if (p >= nearPort - 4 && p < nearPort - 1)
            continue;  // three close
        if (p == 980)
            near.append(tcpEntry(quint16(p), quint32(2000 + p)).process(u"zz-renamed"_s));
        else
            near.append(entry);
        if (p == nearPort - 6) {
            for (int extra = 0; extra < 4; ++extra)
                near.append(tcpEntry(quint16(p), quint32(9000 + extra)).process(u"new"_s));
        }
    }
    fixture.scan(near);
    EXPECT_TRUE(waitFor([&] { return transitionsDone(); }));
    QTest::qWait(400);
    EXPECT_EQ(firstInView().first, nearPort);
    EXPECT_NEAR(firstInView().second, nearOffset, 0.5);
}

TEST_F(TableInteraction, CutOffCellsShowTheirWholeText)
{
    window->resize(900, 600);
    const QString name = u"a-process-with-a-name-far-too-long-for-its-column.exe"_s;
    fixture.scan({tcpEntry(80, 501).process(name), tcpEntry(81, 502).process("short")});
    QQuickItem* row = settledRowAt(0);
    ASSERT_NE(row, nullptr);
    QQuickItem* nameText = item("processName", row);
    ASSERT_TRUE(waitFor([&] { return nameText->property("truncated").toBool(); }));

    // The tooltips built, by the row they belong to.
    auto shownTips = [&](QQuickItem* inRow) {
        QStringList texts;
        for (QQuickItem* loader : items("cellToolTip", inRow)) {
            QObject* tip = loader->property("item").value<QObject*>();
            if (tip && tip->property("visible").toBool())
                texts.append(tip->property("text").toString());
        }
        return texts;
    };
    QTest::mouseMove(window, centreOf(nameText));
    EXPECT_TRUE(waitFor([&] { return shownTips(row) == QStringList{name}; })) << shownTips(row).join(u'|').toStdString();

    // A cell that fits has none.
    QQuickItem* other = settledRowAt(1);
    QTest::mouseMove(window, centreOf(item("processName", other)));
    EXPECT_TRUE(waitFor([&] { return shownTips(row).isEmpty(); }));
    QTest::qWait(700);  // longer than the tooltip's delay
    EXPECT_TRUE(shownTips(other).isEmpty());

    // So does a column title that is cut off: the open panel leaves the table
    // little room, and the sorted column's title gives some of it to its arrow
    // and is set bold.
    fixture.controller->sortBy(SortColumn::localAddress);
    fixture.controller->select(fixture.controller->visibleEntries().at(1));
    ASSERT_TRUE(waitFor([&] { return panel() != nullptr; }));
    // The panel takes its room as it slides in, on the animation's clock, and
    // the columns follow: look once it is all in, however long that takes on
    // a busy machine (a fixed wait saw the table still wide there).
    ASSERT_TRUE(waitFor([&] { return item("detailsSlot")->property("progress").toDouble() == 1.0; }));
    const auto firstCutTitle = [&]() -> QQuickItem* {
        for (int column = 0; column < 7; ++column) {
            QQuickItem* header = item(QStringLiteral("headerCell%1").arg(column));
            // A column that stepped aside is hidden, its title with it.
            if (header->isVisible() && item("headerTitle", header)->property("truncated").toBool())
                return header;
        }
        return nullptr;
    };
    // The titles are laid out again in a later pass than the one that ends the slide.
    QQuickItem* cut = nullptr;
    ASSERT_TRUE(waitFor([&] { return (cut = firstCutTitle()) != nullptr; }));
    ASSERT_EQ(cut, item("headerCell2"));
    QTest::mouseMove(window, centreOf(cut));
    const QString title = item("headerTitle", cut)->property("text").toString();
    EXPECT_TRUE(waitFor([&] { return shownTips(cut) == QStringList{title}; }));
}

TEST_F(TableInteraction, ColumnsShareANarrowWidth)
{
    window->resize(900, 600);
    fixture.scan({tcpEntry(80, 501).tcp(TcpState::established).remote("192.168.100.200", 65000).process("x")});
    QQuickItem* row = settledRowAt(0);
    ASSERT_NE(row, nullptr);
    // Header and rows: the columns end within the table, none overlaps the
    // next; the remote end and the traffic have stepped aside at this width.
    for (int column = 0; column < 10; ++column) {
        QQuickItem* header = item(QStringLiteral("headerCell%1").arg(column));
        const qreal right = header->mapToItem(table(), QPointF(header->width(), 0)).x();
        if (header->isVisible())
            EXPECT_LE(right, table()->width() - 20 + 0.5) << column;
        const bool steppedAside = column == 3 || column >= 7;
        EXPECT_EQ(header->width() > 0, !steppedAside) << column;
        EXPECT_EQ(header->isVisible(), !steppedAside) << column;
    }
    QQuickItem* process = item("processCell", row);
    EXPECT_LE(process->mapToItem(table(), QPointF(process->width(), 0)).x(), table()->width() - 20 + 0.5);
    EXPECT_GE(process->width(), 80);
}

// The traffic columns draw each row's figures or why there are none; the
// header's menu hides a column (the cells of every row go with it) and shows
// it again.
TEST_F(TableInteraction, TrafficColumnsShowTheirFiguresAndHideFromTheHeaderMenu)
{
    window->resize(1600, 900);
    fixture.scan({
        tcpEntry(80, 501).tcp(TcpState::established).remote("127.0.0.1", 50000).traffic(1000000, 12345, 2048),
        udpEntry(53, 503).trafficUnknown(TrafficKnown::notApplicable),
        tcpEntry(443, 502).tcp(TcpState::established).remote("127.0.0.1", 50001)
            .trafficUnknown(TrafficKnown::needsElevation),
    });
    // In port order: 53, 80, 443.
    QQuickItem* busy = settledRowAt(1);
    ASSERT_NE(busy, nullptr);
    const auto cellText = [&](QQuickItem* row, const char* cell) {
        QQuickItem* text = item("trafficText", item(cell, row));
        EXPECT_TRUE(text && text->isVisible() && text->width() > 0 && text->opacity() == 1) << cell;
        return text ? text->property("text").toString() : QString();
    };
    EXPECT_EQ(cellText(busy, "receivedCell"), u"977\u00A0КБ"_s);
    EXPECT_EQ(cellText(busy, "sentCell"), u"12,1\u00A0КБ"_s);
    EXPECT_EQ(cellText(busy, "rateCell"), u"2,0\u00A0КБ/с"_s);
    EXPECT_EQ(cellText(settledRowAt(0), "receivedCell"), u"\u2014"_s);
    EXPECT_EQ(cellText(settledRowAt(2), "sentCell"), u"нужны права администратора"_s);

    click(item("headerCell1"), Qt::RightButton);
    QObject* menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = table()->findChild<QObject*>("columnsMenu");
        return menu && menu->property("opened").toBool();
    }));
    // The menu's items, made by its instantiator, are its own by place only.
    const auto menuItem = [&](const QString& name) -> QQuickItem* {
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            if (entry && entry->objectName() == name)
                return entry;
        }
        return nullptr;
    };
    QQuickItem* hideReceived = nullptr;
    ASSERT_TRUE(waitFor([&] {
        hideReceived = menuItem(u"showColumn7"_s);
        return hideReceived && hideReceived->isVisible() && hideReceived->width() > 0;
    }));
    EXPECT_TRUE(item("shownMark", hideReceived)->isVisible());
    click(hideReceived);
    EXPECT_EQ(fixture.controller->hiddenColumnNumbers(), QList<int>{7});
    ASSERT_TRUE(waitFor([&] { return item("headerCell7")->width() == 0; }));
    EXPECT_FALSE(item("headerCell7")->isVisible());
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(item("receivedCell", settledRowAt(row))->isVisible()) << row;
    EXPECT_TRUE(item("sentCell", settledRowAt(1))->isVisible());

    fixture.controller->setColumnHidden(7, false);
    EXPECT_TRUE(waitFor([&] { return item("receivedCell", settledRowAt(1))->isVisible(); }));
}
