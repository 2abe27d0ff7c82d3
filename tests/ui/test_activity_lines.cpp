// SPDX-License-Identifier: MIT
// The header's small lines of the last ten minutes in the program's window:
// fed by the stored scans, drawn, told in words under the pointer, and left
// out where the header has no room for them.

#include <QImage>

#include <cmath>

#include "home_window.h"

using namespace Qt::StringLiterals;

namespace tavrel::test {
namespace {

PortEntryList sockets(int listeners, int connections)
{
    PortEntryList entries;
    for (int i = 0; i < listeners; ++i)
        entries.append(tcpEntry(quint16(8000 + i), 321).process(u"nginx"_s));
    for (int i = 0; i < connections; ++i)
        entries.append(tcpEntry(quint16(9000 + i), 321).process(u"nginx"_s).tcp(TcpState::established));
    return entries;
}

QRect sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

class ActivityLinesTest : public HomeWindowTest {
protected:
    void SetUp() override
    {
        HomeWindowTest::SetUp();
        controller->setAutoRefreshSeconds(0);
        window->resize(1920, 1000);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->width() == 1920; }));
    }

    QList<double> valuesOf(const QString& line) const
    {
        return item(line + u"Spark"_s)->property("values").value<QList<double>>();
    }

    // Lands one scan after another, each a refresh.
    void landScans(const QList<PortEntryList>& scans)
    {
        for (qsizetype i = 0; i < scans.size(); ++i) {
            if (i > 0)
                controller->refresh();
            landScan(scans[i]);
        }
    }
};

TEST_F(ActivityLinesTest, EachStoredScanAddsItsCountsAndRateGap)
{
    landScans({sockets(2, 1), sockets(4, 4), sockets(3, 0)});
    EXPECT_EQ(valuesOf(u"socketsLine"_s), (QList<double>{3, 8, 3}));
    EXPECT_EQ(valuesOf(u"listenersLine"_s), (QList<double>{2, 4, 3}));
    const QList<double> rates = valuesOf(u"rateLine"_s);
    ASSERT_EQ(rates.size(), 3);
    EXPECT_TRUE(std::isnan(rates[0]) && std::isnan(rates[2])) << "no scan measures traffic yet";
}

TEST_F(ActivityLinesTest, TheLinesAreDrawnWhereTheHeaderShowsThem)
{
    landScans({sockets(1, 1), sockets(6, 6), sockets(6, 6)});
    QQuickItem* spark = item(u"socketsLineSpark"_s);
    ASSERT_TRUE(waitShown(spark));
    const QRect place = sceneRect(spark);
    const QImage image = window->grabWindow();
    // The right end is the newest scan, the largest: the top of the line's
    // box. The left end, 2 of 12, lies near its bottom.
    const auto accentRows = [&image, place](int x) {
        std::vector<int> rows;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 140 && c.blue() > 200)  // the accent violet, not the chip behind
                rows.push_back(y);
        }
        return rows;
    };
    const std::vector<int> newest = accentRows(place.right() - 2);
    ASSERT_FALSE(newest.empty());
    EXPECT_LE(newest.front(), place.top() + 2);
    const std::vector<int> oldest = accentRows(place.left() + 1);
    ASSERT_FALSE(oldest.empty());
    EXPECT_GE(oldest.front(), place.bottom() - place.height() / 4);
}

TEST_F(ActivityLinesTest, ThePointerOnALineTellsItsLatestFigure)
{
    landScans({sockets(30, 782), sockets(40, 772)});
    const struct {
        const char16_t* line;
        const char16_t* tip;
    } cases[] = {
        {u"socketsLine", u"Сокеты: 812"},
        {u"listenersLine", u"Прослушивают: 40"},
        {u"rateLine", u"Скорость: нет данных"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.line);
        QQuickItem* line = item(name);
        ASSERT_TRUE(waitShown(line)) << name.toStdString();
        QTest::mouseMove(window, centre(line));
        // A tooltip is a popup, outside the item tree.
        QObject* tip = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tip = line->findChild<QObject*>(name + u"Tip"_s);
            return tip && tip->property("visible").toBool();
        })) << name.toStdString();
        EXPECT_EQ(tip->property("text").toString(), QString::fromUtf16(c.tip));
    }
    QTest::mouseMove(window, QPoint(10, window->height() - 10));
}

// Wide, the lines stand beside the full forms; at the window's default size
// the counts give up their labels for them; at its smallest the lines go.
// The header's parts stand apart inside the window.
TEST_F(ActivityLinesTest, TheLinesGiveWayInANarrowWindow)
{
    landScan(sockets(1, 1));
    QQuickItem* pulse = item(u"pulse"_s);
    ASSERT_TRUE(waitShown(pulse));
    EXPECT_FALSE(item(u"header"_s)->property("compact").toBool());
    EXPECT_LT(sceneRect(item(u"modeLine"_s)).right(), sceneRect(pulse).left());
    EXPECT_LT(sceneRect(pulse).right(), sceneRect(item(u"totalChip"_s)).left());

    window->resize(1360, 820);
    ASSERT_TRUE(QTest::qWaitFor([this] { return item(u"header"_s)->width() <= 1360; }));
    EXPECT_TRUE(pulse->isVisible());
    EXPECT_TRUE(item(u"totalChip"_s)->property("compact").toBool());
    EXPECT_FALSE(item(u"exportButton"_s)->property("compact").toBool()) << "the buttons keep their labels";
    EXPECT_LT(sceneRect(item(u"modeLine"_s)).right(), sceneRect(pulse).left());
    EXPECT_LT(sceneRect(pulse).right(), sceneRect(item(u"totalChip"_s)).left());
    EXPECT_LE(sceneRect(item(u"exitButton"_s)).right(), window->width() - 16);

    // The page lays the header out before the next frame, not at once.
    window->resize(900, 560);
    EXPECT_TRUE(QTest::qWaitFor([this] { return item(u"header"_s)->width() <= 900; }));
    EXPECT_FALSE(pulse->isVisible());
}

}  // namespace
}  // namespace tavrel::test
