// SPDX-License-Identifier: MIT
// A remembered window place fitted to the screens there are now.
#include <gtest/gtest.h>

#include <QRect>

#include <optional>

#include "window_place.h"

using namespace tavrel;

namespace {

// Its far edges, 1600 and 1000, are the limits behind most of the expected places below.
const QRect laptop(0, 0, 1600, 1000);
// A second screen right of the first, taller, with a panel along its top.
const QRect tall(1600, 40, 1200, 1880);

// Places are compared as text, so a failure shows position and size, and a missing place reads
// "none".
std::string describe(const std::optional<QRect>& r)
{
    if (!r)
        return "none";
    return std::to_string(r->x()) + "," + std::to_string(r->y()) + " " + std::to_string(r->width()) + "x"
        + std::to_string(r->height());
}

}  // namespace

TEST(WindowPlace, FitsTheStoredPlaceToTheScreens)
{
    // The screen sharing the most area with the stored place is chosen, or the nearest if none
    // does. The size is then cut to that screen and the place moved just far enough to lie inside.
    // At x 1200 and y 500, a 1000x700 window would end at 2200 and 1200, so it moves to 1600 -
    // 1000 = 600 and 1000 - 700 = 300. At x 1500 only 100 px of its width lie on the laptop and
    // 900 on the tall screen, so it goes to x 1600.
    const struct {
        const char* what;
        QRect stored;
        QList<QRect> screens;
        std::optional<QRect> placed;
    } cases[] = {
        {"fits as it is", QRect(120, 90, 1000, 640), {laptop}, QRect(120, 90, 1000, 640)},
        {"the largest size the settings take", QRect(0, 0, 32767, 32767), {laptop}, laptop},
        {"gigabytes of surface, more of it on the second", QRect(10, 10, 12000, 12000), {laptop, tall}, tall},
        {"wider than the screen only", QRect(300, 100, 5000, 700), {laptop}, QRect(0, 100, 1600, 700)},
        {"hanging over the right edge", QRect(1200, 500, 1000, 700), {laptop}, QRect(600, 300, 1000, 700)},
        {"above and left of the screen", QRect(-500, -300, 800, 600), {laptop}, QRect(0, 0, 800, 600)},
        {"far off every screen", QRect(5000, 3000, 1000, 700), {laptop}, QRect(600, 300, 1000, 700)},
        {"off screen, nearest the second", QRect(5000, 900, 1000, 700), {laptop, tall},
         QRect(1800, 900, 1000, 700)},
        {"mostly on the second screen", QRect(1500, 100, 1000, 700), {laptop, tall},
         QRect(1600, 100, 1000, 700)},
        {"below the panel of the second screen", QRect(2000, 0, 800, 600), {laptop, tall},
         QRect(2000, 40, 800, 600)},
        {"taller than the first, on the second", QRect(1700, 50, 900, 1500), {laptop, tall},
         QRect(1700, 50, 900, 1500)},
        {"at the coordinate limit", QRect(32767, 32767, 32767, 32767), {laptop}, laptop},
        {"at the negative limit", QRect(-32767, -32767, 400, 300), {laptop}, QRect(0, 0, 400, 300)},
        {"no width", QRect(100, 100, 0, 600), {laptop}, std::nullopt},
        {"negative height", QRect(100, 100, 800, -5), {laptop}, std::nullopt},
        {"no screens", QRect(100, 100, 800, 600), {}, std::nullopt},
        {"an empty screen is no screen", QRect(100, 100, 800, 600), {QRect(0, 0, 0, 0), laptop},
         QRect(100, 100, 800, 600)},
    };
    // The size limits and the nullopt cases matter to callers: a place without area, or no usable
    // screen, gives no place at all.
    for (const auto& c : cases)
        EXPECT_EQ(describe(fitToScreens(c.stored, c.screens)), describe(c.placed)) << c.what;
}

TEST(WindowPlace, KeepsTheFrameAroundTheInsideOnTheScreens)
{
    // A title bar and thin borders as Windows draws them.
    const QMargins windows(8, 31, 8, 8);
    // The stored and returned rectangles are the inside of the window, but it is the inside plus
    // its frame that must fit. On the whole laptop that leaves 1600 - 8 - 8 = 1584 by 1000 - 31 -
    // 8 = 961, starting at (8, 31). On the tall screen, which begins at y 40, the inside can start
    // no higher than 40 + 31 = 71. A 12x30 screen cannot hold even the borders, 16 wide and 39
    // high, so there is no place.
    const struct {
        const char* what;
        QRect inside;
        QMargins frame;
        QList<QRect> screens;
        std::optional<QRect> placed;
    } cases[] = {
        {"the frame fits as it is", QRect(100, 100, 800, 600), windows, {laptop}, QRect(100, 100, 800, 600)},
        {"an inside fitted to the whole screen", laptop, windows, {laptop}, QRect(8, 31, 1584, 961)},
        {"the title bar above the screen", QRect(200, 0, 800, 600), windows, {laptop}, QRect(200, 31, 800, 600)},
        {"the frame over the second screen's panel", QRect(1900, 50, 800, 600), windows, {laptop, tall},
         QRect(1900, 71, 800, 600)},
        {"no frame", laptop, QMargins(), {laptop}, laptop},
        {"a frame larger than the screen", QRect(0, 0, 100, 100), windows, {QRect(0, 0, 12, 30)}, std::nullopt},
        {"no inside", QRect(100, 100, 0, 0), windows, {laptop}, std::nullopt},
        {"no screens", QRect(100, 100, 800, 600), windows, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(fitFramedToScreens(c.inside, c.frame, c.screens)), describe(c.placed)) << c.what;
}
