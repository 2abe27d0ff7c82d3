// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "theme/theme_math.h"

namespace tavrel {
namespace {

// The tone expected of the scroll thumb in every state; only its alpha changes.
const QColor accent(0xB7, 0x94, 0xF6);

struct GlowCase {
    const char* name;
    QColor color;
    double alpha;
    double expectedAlpha;
};

class GlowColorTest : public ::testing::TestWithParam<GlowCase> {};

TEST_P(GlowColorTest, ReplacesAlphaAndKeepsTheTone)
{
    const GlowCase& c = GetParam();
    const QColor result = glowColor(c.color, c.alpha);
    // Alpha may be off by one 8-bit step: 0.3 * 255 is 76.5, which no whole step hits.
    EXPECT_NEAR(result.alphaF(), c.expectedAlpha, 1.0 / 255);
    EXPECT_EQ(result.red(), c.color.red());
    EXPECT_EQ(result.green(), c.color.green());
    EXPECT_EQ(result.blue(), c.color.blue());
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlowColorTest,
    ::testing::Values(GlowCase{"opaque", QColor(0xB7, 0x94, 0xF6), 0.3, 0.3},
                      // Replaced, not multiplied: 50 % asked for 0.3 is 30 %, not 15 %.
                      GlowCase{"halfTransparent", QColor(0xB7, 0x94, 0xF6, 128), 0.3, 0.3},
                      GlowCase{"transparentMadeVisible", QColor(0xFC, 0x81, 0x81, 0), 0.45, 0.45},
                      GlowCase{"zero", QColor(0xB7, 0x94, 0xF6), 0.0, 0.0},
                      GlowCase{"aboveOneClamped", QColor(0xB7, 0x94, 0xF6), 1.7, 1.0},
                      GlowCase{"belowZeroClamped", QColor(0xB7, 0x94, 0xF6), -0.2, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct ThumbCase {
    const char* name;
    ThumbStates states;
    double expectedAlpha;
};

class ScrollThumbTest : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(ScrollThumbTest, BrightOnlyWhileHovered)
{
    const ThumbCase& c = GetParam();
    const QColor result = scrollThumbColor(c.states);
    // rgb() reports the colour as opaque whatever its alpha, so this compares the tone alone and
    // the next line the alpha.
    EXPECT_EQ(result.rgb(), accent.rgb());
    EXPECT_NEAR(result.alphaF(), c.expectedAlpha, 1.0 / 255);
}

// Hover alone decides: pressed or dragged without it stays at 0.28, and hovered with dragged is
// still 0.60.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollThumbTest,
    ::testing::Values(ThumbCase{"idle", {}, 0.28},
                      ThumbCase{"hovered", ThumbState::hovered, 0.60},
                      ThumbCase{"pressed", ThumbState::pressed, 0.28},
                      ThumbCase{"draggedWithoutHover", ThumbState::dragged, 0.28},
                      ThumbCase{"draggedAndPressed", ThumbState::dragged | ThumbState::pressed, 0.28},
                      ThumbCase{"hoveredWhileDragged", ThumbState::hovered | ThumbState::dragged, 0.60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EaseOutCubic, EndsAreFixed)
{
    // Progress outside 0 to 1 is held at the nearer end, so a late or early frame cannot
    // overshoot.
    EXPECT_DOUBLE_EQ(easeOutCubic(0.0), 0.0);
    EXPECT_DOUBLE_EQ(easeOutCubic(1.0), 1.0);
    EXPECT_DOUBLE_EQ(easeOutCubic(-0.5), 0.0);
    EXPECT_DOUBLE_EQ(easeOutCubic(1.5), 1.0);
}

TEST(EaseOutCubic, WellPastHalfAtHalfTime)
{
    // The plain cubic gives 1 - 0.5 * 0.5 * 0.5 = 0.875. The tolerance is wide because the Bézier
    // curve tested below only comes close to that formula.
    EXPECT_NEAR(easeOutCubic(0.5), 0.875, 0.01);
}

TEST(EaseOutCubic, FollowsTheCurveAndRisesSteadily)
{
    // Points of the Bézier (0.215, 0.61), (0.355, 1.0) taken at curve
    // parameter s: at time x(s) the progress must be y(s).
    const auto coordinate = [](double a, double b, double s) {
        // One coordinate of a cubic Bézier from 0 to 1: the start point adds nothing and the end
        // point adds s cubed. At s = 0.2 time is about 0.1246 and progress about 0.3382, so
        // easeOutCubic(0.1246) must give about 0.3382.
        const double r = 1.0 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    for (double s : {0.05, 0.2, 0.4, 0.6, 0.8, 0.95})
        EXPECT_NEAR(easeOutCubic(coordinate(0.215, 0.355, s)), coordinate(0.61, 1.0, s), 1e-5) << s;

    double previous = 0.0;
    for (int i = 1; i <= 200; ++i) {
        const double value = easeOutCubic(i / 200.0);
        EXPECT_GE(value, previous) << i;
        previous = value;
    }
}

TEST(PulsingGlow, SwingsBetweenItsLimits)
{
    // One breath lasts 3200 ms, 1600 up and 1600 down, and then repeats: 4000 is 800 ms into the
    // second breath, so 0.5, and 8000 is the top of the third.
    const struct {
        double elapsedMs;
        double driver;
    } breath[] = {{0, 0}, {800, 0.5}, {1600, 1}, {2400, 0.5}, {3200, 0}, {4000, 0.5}, {6400 + 1600, 1}};
    for (const auto& c : breath)
        EXPECT_DOUBLE_EQ(pulseDriver(c.elapsedMs), c.driver) << c.elapsedMs;
    EXPECT_DOUBLE_EQ(pulseBlur(0.0), 6.0);
    EXPECT_DOUBLE_EQ(pulseBlur(1.0), 18.0);
    // Blur and alpha follow the driver in a straight line: 6 + 12 * 0.5 = 12, and 0.25 + 0.45 *
    // 0.5 = 0.475.
    EXPECT_DOUBLE_EQ(pulseBlur(0.5), 12.0);
    EXPECT_DOUBLE_EQ(pulseAlpha(0.0), 0.25);
    EXPECT_DOUBLE_EQ(pulseAlpha(1.0), 0.70);
    EXPECT_DOUBLE_EQ(pulseAlpha(0.5), 0.475);
}

// Coming to rest: the twin on the way down has the same height, and a moment
// and its twin share the low point ahead, where the driver is 0.
TEST(ThemeMath, BreathComesToRestWithoutAJump)
{
    struct Case {
        double elapsedMs, twin, lowAhead;
    };
    // A moment on the way up is mirrored about the top of its breath: 400 becomes 3200 - 400 =
    // 2800, and 7000, which is 600 into the breath starting at 6400, becomes 6400 + 2600 = 9000.
    // From the top on, a moment is its own twin. A low point counts as the start of the next rise,
    // so 3200 gives 6400. The low ahead is the next multiple of 3200, or the moment itself if it
    // is one.
    for (const Case& c : {Case{0, 3200, 0}, Case{400, 2800, 3200}, Case{1600, 1600, 3200},
                          Case{2000, 2000, 3200}, Case{3200, 6400, 3200}, Case{7000, 9000, 9600},
                          Case{8000, 8000, 9600}, Case{9000, 9000, 9600}}) {
        EXPECT_DOUBLE_EQ(pulseFallingTwin(c.elapsedMs), c.twin) << c.elapsedMs;
        EXPECT_DOUBLE_EQ(pulseDriver(pulseFallingTwin(c.elapsedMs)), pulseDriver(c.elapsedMs)) << c.elapsedMs;
        EXPECT_DOUBLE_EQ(pulseLowAhead(c.elapsedMs), c.lowAhead) << c.elapsedMs;
        EXPECT_DOUBLE_EQ(pulseDriver(c.lowAhead), 0.0) << c.elapsedMs;
        // At a low point the twin is a whole breath later: 0 is its own low, but its twin 3200 has
        // its low at 3200. Only the other moments share one with their twin.
        if (c.lowAhead != c.elapsedMs) {
            EXPECT_DOUBLE_EQ(pulseLowAhead(c.twin), c.lowAhead) << c.elapsedMs;
        }
    }
}

}  // namespace
}  // namespace tavrel
