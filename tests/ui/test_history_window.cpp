// SPDX-License-Identifier: MIT
// The history window in the real program window, over a history file made
// for the test: opened by Ctrl+H and by a row's menu, what its rows draw, the
// span chips, the chip of the port held fixed and the empty state.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include "../history/history_fixture.h"
#include "history/history_database.h"
#include "history/life_recorder.h"
#include "window_fixture.h"

using namespace tavrel;
using namespace tavrel::test;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 minute = 60 * 1000;

// Lives: nginx's 8080 listener opened ten minutes ago and still open; a
// client connection two hours ago; a socket of three days ago.
class HistoryWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        {
            history::HistoryDatabase db(m_file.path());
            history::LifeRecorder recorder(db);
            const PortEntryPtr web = tcpEntry(8080, 1234).process(u"nginx"_s).startTime(50);
            const PortEntryPtr client = tcpEntry(5432, 77)
                                            .tcp(TcpState::established)
                                            .remote(u"10.0.0.9"_s, 5432)
                                            .process(u"psql"_s);
            const PortEntryPtr old = udpEntry(9000, 88).process(u"старый"_s);
            recorder.write(batchAt(now - 3 * 1440 * minute, {old}, {}, {}), false);
            recorder.write(batchAt(now - 3 * 1440 * minute + 4000, {}, {old}, {}), false);
            recorder.write(batchAt(now - 120 * minute, {client}, {}, {}), false);
            recorder.write(batchAt(now - 118 * minute, {}, {client}, {}), false);
            recorder.write(batchAt(now - 10 * minute, {web}, {}, {}), false);
        }
        WindowTest::SetUp();
        window->setProperty("historyPath", m_file.path());
        m_web = tcpEntry(8080, 1234).process(u"nginx"_s).startTime(50);
        fixture.scan({m_web, tcpEntry(22, 5).process(u"sshd"_s)});
    }

    void TearDown() override
    {
        if (m_history)
            m_history->close();
        WindowTest::TearDown();
    }

    // The history window, once the page has made and shown it.
    QQuickWindow* historyWindow()
    {
        if (!m_history) {
            QQuickItem* page = item(u"homePage"_s);
            waitFor([&] { return page->property("historyWindow").value<QObject*>() != nullptr; });
            m_history = qobject_cast<QQuickWindow*>(page->property("historyWindow").value<QObject*>());
        }
        if (m_history)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_history));
        return m_history;
    }

    // Shortcuts reach the active window only.
    void pressCtrlH()
    {
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    }

    QQuickItem* historyItem(const QString& name) { return item(name, historyWindow()->contentItem()); }

    // The local endpoints of the rows drawn in the list's viewport, top to
    // bottom: built, visible, opaque and within the list.
    QStringList drawnLocals()
    {
        QQuickItem* list = historyItem(u"historyList"_s);
        if (!list || !waitFor([&] { return !list->property("model").value<QObject*>()->property("loading").toBool(); }))
            return {u"<no list>"_s};
        QQuickWindow* shown = historyWindow();
        QTest::qWait(0);
        // Wait for the frame that shows the list as it is now.
        QSignalSpy swapped(shown, &QQuickWindow::frameSwapped);
        shown->update();
        swapped.wait(1000);
        const QRectF viewport = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        QMap<qreal, QString> byTop;
        for (QQuickItem* row : items(u"historyRow"_s, list)) {
            const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            if (!row->isVisible() || row->opacity() < 1.0 || !viewport.intersects(box))
                continue;
            QQuickItem* cell = item(u"historyCell_local"_s, row);
            byTop.insert(box.top(), cell && cell->isVisible() ? cell->property("text").toString() : u"<no cell>"_s);
        }
        return byTop.values();
    }

    void clickIn(QQuickWindow* target, QQuickItem* what)
    {
        ASSERT_NE(what, nullptr);
        const QPointF centre = what->mapToScene(QPointF(what->width() / 2, what->height() / 2));
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    HistoryFile m_file;
    PortEntryPtr m_web;
    QPointer<QQuickWindow> m_history;
};

TEST_F(HistoryWindowTest, CtrlHOpensTheLastDayAndTheSpanChipsChangeTheRows)
{
    pressCtrlH();
    QQuickWindow* shown = historyWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), u"История — Vesk Tavrel"_s);
    EXPECT_EQ(drawnLocals(), QStringList({u"127.0.0.1:8080"_s, u"127.0.0.1:5432"_s}));
    // The open life says so in its closing column.
    QQuickItem* firstRow = items(u"historyRow"_s, historyItem(u"historyList"_s)).value(0);
    ASSERT_NE(firstRow, nullptr);
    EXPECT_EQ(item(u"historyCell_closed"_s, firstRow)->property("text").toString(), u"открыт"_s);
    EXPECT_EQ(item(u"historyCell_process"_s, firstRow)->property("text").toString(), u"nginx (1234)"_s);

    clickIn(shown, historyItem(u"spanChip4"_s));  // всё
    EXPECT_EQ(drawnLocals(), QStringList({u"127.0.0.1:8080"_s, u"127.0.0.1:5432"_s, u"0.0.0.0:9000"_s}));
    clickIn(shown, historyItem(u"spanChip0"_s));  // 15 мин
    EXPECT_EQ(drawnLocals(), QStringList({u"127.0.0.1:8080"_s}));
    EXPECT_FALSE(historyItem(u"historyEmptyState"_s)->isVisible());
    EXPECT_FALSE(historyItem(u"fixedFilterChip"_s)->isVisible());

    // A search that finds nothing: the empty state instead of rows.
    QQuickItem* search = historyItem(u"historySearchField"_s);
    clickIn(shown, search);
    for (const char letter : std::string_view("nothing-like-it"))
        QTest::keyClick(shown, letter);
    EXPECT_EQ(drawnLocals(), QStringList());
    QQuickItem* empty = historyItem(u"historyEmptyState"_s);
    EXPECT_TRUE(waitFor([&] { return empty->isVisible(); }));
    EXPECT_EQ(historyItem(u"historyEmptyText"_s)->property("text").toString(), u"За этот период ничего не записано"_s);

    // Escape closes the window.
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !shown->isVisible(); }));
}

TEST_F(HistoryWindowTest, TheRowMenuOpensThePortsWholeHistory)
{
    QQuickItem* row = settledRowAt(0);
    ASSERT_NE(row, nullptr);
    // Rows sort by port: 22 first, then nginx's 8080.
    row = settledRowAt(1);
    ASSERT_NE(row, nullptr);
    click(row, Qt::RightButton);
    QObject* menu = item(u"portsTable"_s)->findChild<QObject*>(u"rowMenu"_s);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    click(item(u"portHistory"_s));

    QQuickWindow* shown = historyWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(drawnLocals(), QStringList({u"127.0.0.1:8080"_s}));
    QQuickItem* chip = historyItem(u"fixedFilterChip"_s);
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->property("label").toString(), u"Порт 8080"_s);
    EXPECT_TRUE(historyItem(u"spanChip4"_s)->property("active").toBool());

    // The process's history, from the same menu: its pid and start time.
    click(row, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    click(item(u"processHistory"_s));
    EXPECT_TRUE(waitFor([&] { return chip->property("label").toString() == u"Процесс nginx (1234)"_s; }));
    EXPECT_EQ(drawnLocals(), QStringList({u"127.0.0.1:8080"_s}));

    // Removing the chip shows every life of the span again.
    clickIn(shown, item(u"removeProcessFilter"_s, chip));
    EXPECT_TRUE(waitFor([&] { return !chip->isVisible(); }));
    EXPECT_EQ(drawnLocals().size(), 3);
}

TEST_F(HistoryWindowTest, TheDetailsPanelOpensTheProcesssHistory)
{
    QQuickItem* row = settledRowAt(1);
    ASSERT_NE(row, nullptr);
    click(row);
    QQuickItem* button = nullptr;
    ASSERT_TRUE(waitFor([&] { return (button = item(u"processHistoryButton"_s)) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return button->isVisible() && button->opacity() == 1.0 && button->y() >= 0; }));
    QTest::qWait(400);  // the panel's entrance
    click(button);

    QQuickWindow* shown = historyWindow();
    ASSERT_NE(shown, nullptr);
    QQuickItem* chip = historyItem(u"fixedFilterChip"_s);
    EXPECT_TRUE(waitFor([&] { return chip->property("label").toString() == u"Процесс nginx (1234)"_s; }));
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(drawnLocals(), QStringList({u"127.0.0.1:8080"_s}));
}

TEST_F(HistoryWindowTest, TheListReadsTheNextPageAsItNearsItsEnd)
{
    {
        history::HistoryDatabase db(m_file.path());
        history::LifeRecorder recorder(db);
        const qint64 from = QDateTime::currentMSecsSinceEpoch() - 60 * minute;
        for (quint16 i = 0; i < 250; ++i) {
            const PortEntryPtr entry = tcpEntry(quint16(20000 + i), 300).process(u"batch"_s);
            recorder.write(batchAt(from + i * 1000, {entry}, {}, {}), false);
            recorder.write(batchAt(from + i * 1000 + 500, {}, {entry}, {}), false);
        }
    }
    pressCtrlH();
    QQuickWindow* shown = historyWindow();
    ASSERT_NE(shown, nullptr);
    QQuickItem* list = historyItem(u"historyList"_s);
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 200; }));
    // Scrolled to the end as a person would: the view asks for the rest.
    while (!list->property("atYEnd").toBool() || list->property("count").toInt() < 252) {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        if (!waitFor([&] { return list->property("count").toInt() >= 252; }))
            break;
    }
    EXPECT_EQ(list->property("count").toInt(), 252);
    // The oldest life of the day is drawn last.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    EXPECT_EQ(drawnLocals().value(drawnLocals().size() - 1), u"127.0.0.1:5432"_s);
}

TEST_F(HistoryWindowTest, ASelectedLifeShowsItsDetails)
{
    pressCtrlH();
    QQuickWindow* shown = historyWindow();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(drawnLocals().size(), 2);
    QQuickItem* details = historyItem(u"historyDetails"_s);
    EXPECT_FALSE(details->isVisible());
    clickIn(shown, items(u"historyRow"_s, historyItem(u"historyList"_s)).value(1));
    EXPECT_TRUE(waitFor([&] { return details->isVisible(); }));
    QStringList values;
    for (QQuickItem* field : items(u"historyField"_s, details))
        values.append(field->property("label").toString() + u": "_s + field->property("value").toString());
    EXPECT_TRUE(values.contains(u"Процесс: psql"_s)) << values.join(u" | "_s).toStdString();
    EXPECT_TRUE(values.contains(u"Удалённый адрес: 10.0.0.9:5432"_s));
    EXPECT_TRUE(values.contains(u"Длительность: 2 мин"_s));
}

}  // namespace
