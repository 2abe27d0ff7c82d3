// SPDX-License-Identifier: MIT
// What a sparkline draws, read back from its window's pixels, and that it
// draws only when its values change.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "charts/sparkline.h"

using namespace tavrel;

namespace {

constexpr double gap = std::numeric_limits<double>::quiet_NaN();
// Where the line is placed in the window, and its size.
constexpr int left = 20;
constexpr int top = 30;
constexpr int width = 210;
constexpr int height = 50;
constexpr qreal lineWidth = 1.5;

// A black window with one white sparkline (and a blue fill when asked).
class SparklineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QQuickWindow>();
        window->setColor(Qt::black);
        window->resize(width + 2 * left, height + 2 * top);
        line = new Sparkline(window->contentItem());
        line->setPosition({left, top});
        line->setSize({width, height});
        line->setColor(Qt::white);
        line->setLineWidth(lineWidth);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QImage drawn(const QList<double>& values)
    {
        line->setValues(values);
        return window->grabWindow();
    }

    // The x of the i-th of n values, and the y of a value under the largest one.
    static qreal xOf(int i, int n) { return left + lineWidth / 2 + (width - lineWidth) * i / (n - 1); }
    static qreal yOf(double value, double largest)
    {
        return top + height - lineWidth / 2 - (height - lineWidth) * value / largest;
    }

    static bool isLine(QRgb pixel) { return qRed(pixel) > 160 && qGreen(pixel) > 160; }
    static bool isFill(QRgb pixel) { return qBlue(pixel) > 160 && qRed(pixel) < 60; }

    // The rows of column x where the line is drawn.
    static std::vector<int> lineRows(const QImage& image, int x)
    {
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            if (isLine(image.pixel(x, y)))
                rows.push_back(y);
        }
        return rows;
    }

    std::unique_ptr<QQuickWindow> window;
    Sparkline* line = nullptr;
};

// The centre of a pixel row is y + 0.5.
double centreOf(const std::vector<int>& rows)
{
    double sum = 0;
    for (int y : rows)
        sum += y + 0.5;
    return sum / double(rows.size());
}

}  // namespace

TEST_F(SparklineTest, LevelStretchesLieAtTheirHeightsFromZeroToTheLargestValue)
{
    const struct {
        const char* what;
        QList<double> values;
    } cases[] = {
        {"steps up and down", {2, 2, 8, 8, 0, 0, 4, 4}},
        {"negative values count as zero", {-5, -5, 6, 6, 3, 3}},
        {"large figures", {40000, 40000, 10000, 10000}},
    };
    for (const auto& c : cases) {
        const QImage image = drawn(c.values);
        ASSERT_FALSE(image.isNull());
        const int n = int(c.values.size());
        double largest = 0;
        for (double v : c.values)
            largest = std::max(largest, v);
        // Between the two points of each level pair, the line is flat.
        for (int i = 0; i + 1 < n; i += 2) {
            const int x = int((xOf(i, n) + xOf(i + 1, n)) / 2);
            const std::vector<int> rows = lineRows(image, x);
            ASSERT_FALSE(rows.empty()) << c.what << ": nothing drawn at x " << x;
            EXPECT_NEAR(centreOf(rows), yOf(std::max(c.values[i], 0.0), largest), 1.0)
                << c.what << ", value " << c.values[i];
            EXPECT_LE(rows.size(), 2u) << c.what << ": a thin line, not a band";
        }
    }
}

TEST_F(SparklineTest, AFlatZeroLineStaysAtTheBottom)
{
    const QImage image = drawn({0, 0, 0, 0});
    for (int x : {left + 2, left + width / 2, left + width - 3}) {
        const std::vector<int> rows = lineRows(image, x);
        ASSERT_FALSE(rows.empty()) << "x " << x;
        EXPECT_GE(rows.front(), top + height - 2) << "x " << x;
        EXPECT_LT(rows.back(), top + height) << "inside the item";
    }
}

TEST_F(SparklineTest, GapsAreLeftEmptyAndALonePointIsADash)
{
    const QList<double> values{4, 4, gap, gap, 4, gap, 2, 2};
    const int n = int(values.size());
    const QImage image = drawn(values);
    for (int i : {2, 3})
        EXPECT_TRUE(lineRows(image, int(xOf(i, n))).empty()) << "gap at " << i;
    // Between the first run's end and the lone point, and after it.
    for (int x = int(xOf(1, n)) + 2; x <= int(xOf(4, n)) - 2; ++x)
        ASSERT_TRUE(lineRows(image, x).empty()) << "x " << x;
    for (int x = int(xOf(4, n)) + 2; x <= int(xOf(6, n)) - 2; ++x)
        ASSERT_TRUE(lineRows(image, x).empty()) << "x " << x;
    const std::vector<int> dash = lineRows(image, int(xOf(4, n)));
    ASSERT_FALSE(dash.empty()) << "the point between two gaps";
    EXPECT_NEAR(centreOf(dash), yOf(4, 4), 1.0);
}

TEST_F(SparklineTest, TheFillLiesUnderTheLineOnly)
{
    line->setFillColor(Qt::blue);
    const QList<double> values{4, 4, 8, 8};
    const QImage image = drawn(values);
    const int x = int((xOf(0, 4) + xOf(1, 4)) / 2);
    const int lineY = int(yOf(4, 8));
    for (int y = top; y < lineY - 1; ++y)
        ASSERT_FALSE(isFill(image.pixel(x, y)) || isLine(image.pixel(x, y))) << "above the line at y " << y;
    for (int y = lineY + 2; y < top + height; ++y)
        ASSERT_TRUE(isFill(image.pixel(x, y))) << "under the line at y " << y;
    EXPECT_FALSE(isFill(image.pixel(x, top + height + 1))) << "nothing below the item";

    line->setFillColor(Qt::transparent);
    EXPECT_FALSE(isFill(window->grabWindow().pixel(x, top + height - 3))) << "no fill once it is transparent";
}

// A new series is one frame; the same series again (gaps included), a level
// line grown by the same value, or the window left alone, is none.
TEST_F(SparklineTest, OnlyAChangeOfValuesOrSizeDrawsAFrame)
{
    long frames = 0;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&frames] { ++frames; });
    line->setValues({1, 2, gap, 3});
    const auto restsFor = [&frames](int ms) {
        const long before = frames;
        QTest::qWait(ms);
        return frames == before;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return restsFor(300); })) << "the window never came to rest";

    frames = 0;
    line->setValues({1, 2, gap, 4});
    QTest::qWait(400);
    EXPECT_EQ(frames, 1) << "a new series";

    frames = 0;
    line->setValues({1, 2, gap, 4});
    line->setSize({width, height});
    line->setColor(Qt::white);
    QTest::qWait(400);
    EXPECT_EQ(frames, 0) << "the same series, size and colour again";

    line->setSize({width - 10, height});
    QTest::qWait(400);
    EXPECT_EQ(frames, 1) << "a new size";

    // Another scan that found the same figure leaves a level line as it was.
    line->setValues({3, 3});
    QTest::qWait(400);
    frames = 0;
    line->setValues({3, 3, 3, 3});
    QTest::qWait(400);
    EXPECT_EQ(frames, 0) << "a level line grown by more of its value";
    line->setValues({3, 3, 3, 3, 4});
    QTest::qWait(400);
    EXPECT_EQ(frames, 1) << "a new value at its end";
}
