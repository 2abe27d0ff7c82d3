// SPDX-License-Identifier: MIT
// The animated decorations in a real window: the entrance, the breathing glow
// and the backdrop's blobs; and the pace every animation and frame keeps to.

#include <QDateTime>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickView>

#include <algorithm>
#include <limits>
#include <vector>

#include "frame_pacing.h"
#include "home_window.h"
#include "theme/input_rest.h"
#include "theme/theme_math.h"

using namespace Qt::StringLiterals;

namespace tavrel::test {
namespace {

class DecorationTest : public HomeWindowTest {
protected:
    // The first scan lands, so the header's spinner stops and, once its
    // entrance has played, the window draws nothing of its own.
    void SetUp() override
    {
        HomeWindowTest::SetUp();
        if (!HasFatalFailure())
            landScan({});
    }

    void TearDown() override
    {
        created.clear();
        HomeWindowTest::TearDown();
    }

    // A decoration made from `qml` and placed in the window.
    QQuickItem* create(const QByteArray& qml)
    {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport VeskTavrel\n" + qml,
                          QUrl(u"qrc:/VeskTavrel/DecorationUnderTest.qml"_s));
        auto* made = qobject_cast<QQuickItem*>(component.create());
        EXPECT_NE(made, nullptr) << component.errorString().toStdString();
        if (!made)
            return nullptr;
        made->setParentItem(window->contentItem());
        created.emplace_back(made);
        return made;
    }

    // The home window draws on this thread, a frame of the whole window for
    // each step of an animation in it. Hidden, it leaves the thread to a case
    // that reads values rather than pixels, or draws in a window of its own.
    void hideHomeWindow()
    {
        window->hide();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isExposed(); }));
    }

    // The program in the foreground, where animations step at their full
    // pace, while the home window stays hidden: a window of its own is the
    // active window.
    void bringProgramToForeground()
    {
        foreground.setGeometry(40, 40, 200, 120);
        foreground.show();
        foreground.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&foreground));
    }

    // The window as the user's current window, which the glow breathes in.
    void activate()
    {
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // The window's watcher of the user's input, resting after `after`.
    InputRest* inputRest(std::chrono::milliseconds after)
    {
        auto* rest = engine->singletonInstance<InputRest*>(qmlTypeId("VeskTavrel", 1, 0, "InputRest"));
        EXPECT_NE(rest, nullptr);
        if (rest)
            rest->setRestAfter(after);
        return rest;
    }

    // An animation of `durationMs` played from 0 to 1 on the frame clock: the
    // steps it took, the wall-clock time it took, and whether it ended within
    // `limitMs`.
    struct AnimationRun {
        int steps = 0;
        qint64 elapsedMs = 0;
        bool ended = false;
    };
    AnimationRun playAnimation(int durationMs, int limitMs)
    {
        QQuickItem* animated = create(QByteArray(R"(
Item {
    property real value: 0
    property int steps: 0
    onValueChanged: ++steps
    NumberAnimation on value { from: 0; to: 1; duration: )") + QByteArray::number(durationMs) + " }\n}");
        AnimationRun run;
        if (!animated)
            return run;
        QElapsedTimer clock;
        clock.start();
        run.ended = QTest::qWaitFor([animated] { return animated->property("value").toDouble() == 1.0; }, limitMs);
        run.elapsedMs = clock.elapsed();
        run.steps = animated->property("steps").toInt();
        return run;
    }

    QQuickItem* child(QQuickItem* parent, const QString& name) const
    {
        for (QQuickItem* c : parent->childItems()) {
            if (c->objectName() == name)
                return c;
        }
        return nullptr;
    }

    std::vector<std::unique_ptr<QQuickItem>> created;
    QWindow foreground;
};

const QByteArray fadeSlide = R"(
FadeSlideIn {
    width: 200; height: 40
    Rectangle { anchors.fill: parent; color: "white" }
)";

double drawnOffset(QQuickItem* content, QQuickItem* fade)
{
    return content->mapToItem(fade, QPointF(0, 0)).y();
}

TEST_F(DecorationTest, FadeSlideInRisesIntoPlaceOnce)
{
    hideHomeWindow();
    bringProgramToForeground();
    QQuickItem* fade = create(fadeSlide + "duration: 600; rise: 14 }");
    QQuickItem* content = child(fade, u"fadeSlideContent"_s);
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(fade->property("running").toBool()) << "no delay: it starts at creation";

    ASSERT_TRUE(QTest::qWaitFor([fade] {
        const double driver = fade->property("driver").toDouble();
        return driver > 0.05 && driver < 0.7;
    }));
    EXPECT_GT(drawnOffset(content, fade), 0.0);
    EXPECT_LT(content->opacity(), 1.0);

    ASSERT_TRUE(QTest::qWaitFor([fade] { return !fade->property("running").toBool(); }));
    EXPECT_EQ(fade->property("progress").toDouble(), 1.0);
    EXPECT_EQ(drawnOffset(content, fade), 0.0);
    EXPECT_EQ(content->opacity(), 1.0);

    // Later changes of its inputs do not play it again.
    fade->setProperty("rise", 30);
    fade->setProperty("delay", 10);
    QTest::qWait(50);
    EXPECT_FALSE(fade->property("running").toBool());
    EXPECT_EQ(drawnOffset(content, fade), 0.0);
}

TEST_F(DecorationTest, FadeSlideInShowsNothingDuringItsDelay)
{
    QQuickItem* fade = create(fadeSlide + "delay: 300; duration: 200; rise: 14 }");
    QQuickItem* content = child(fade, u"fadeSlideContent"_s);
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(fade->property("driver").toDouble(), 0.0);
    EXPECT_TRUE(fade->property("running").toBool());
    ASSERT_TRUE(QTest::qWaitFor([fade] { return fade->property("progress").toDouble() == 1.0; }));
    EXPECT_TRUE(content->isVisible());
}

TEST_F(DecorationTest, FadeSlideInWithoutRiseOnlyFades)
{
    hideHomeWindow();
    bringProgramToForeground();
    QQuickItem* fade = create(fadeSlide + "duration: 600; rise: 0 }");
    QQuickItem* content = child(fade, u"fadeSlideContent"_s);
    ASSERT_TRUE(QTest::qWaitFor([fade] {
        const double driver = fade->property("driver").toDouble();
        return driver > 0.05 && driver < 0.7;
    }));
    EXPECT_LT(content->opacity(), 1.0);
    EXPECT_EQ(drawnOffset(content, fade), 0.0);
}

TEST_F(DecorationTest, PulsingGlowDropsAtOnceAndResumesItsBreath)
{
    activate();
    QQuickItem* pulse = create(R"(
PulsingGlow {
    width: 8; height: 8
    Rectangle { anchors.fill: parent; radius: 4 }
})");
    QQuickItem* glow = child(pulse, u"pulseGlow"_s);
    ASSERT_NE(glow, nullptr);
    EXPECT_FALSE(glow->isVisible());
    EXPECT_FALSE(pulse->property("breathing").toBool()) << "idle until first shown";

    pulse->setProperty("active", true);
    EXPECT_TRUE(glow->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([pulse] { return pulse->property("driver").toDouble() > 0.05; }));

    pulse->setProperty("active", false);
    EXPECT_FALSE(glow->isVisible()) << "dropped at once";
    const double frozen = pulse->property("driver").toDouble();
    QTest::qWait(500);
    EXPECT_EQ(pulse->property("driver").toDouble(), frozen) << "nothing animates while unseen";

    // Shown again, it resumes where the breath has got to meanwhile: the phase
    // follows the time since the breath began, not since it was shown again.
    pulse->setProperty("active", true);
    const double sinceStart =
        double(QDateTime::currentMSecsSinceEpoch()) - pulse->property("startedAt").toDouble();
    EXPECT_TRUE(glow->isVisible());
    EXPECT_NEAR(pulse->property("driver").toDouble(), tavrel::pulseDriver(sinceStart), 0.05);
    EXPECT_TRUE(pulse->property("breathing").toBool());
    ASSERT_TRUE(QTest::qWaitFor([pulse, sinceStart] {
        return pulse->property("driver").toDouble() != tavrel::pulseDriver(sinceStart);
    })) << "breathing on";
}

// The user rests once no input has come for the rest time: pointer and keys
// from the window system wake them; an event a program sends itself does not.
TEST_F(DecorationTest, InputRestFollowsTheUsersInput)
{
    activate();
    InputRest* rest = inputRest(std::chrono::milliseconds(300));
    ASSERT_NE(rest, nullptr);
    EXPECT_FALSE(rest->resting());
    ASSERT_TRUE(QTest::qWaitFor([rest] { return rest->resting(); }, 2000));

    QTest::mouseMove(window, QPoint(20, 20));
    EXPECT_FALSE(rest->resting()) << "the pointer moved";
    ASSERT_TRUE(QTest::qWaitFor([rest] { return rest->resting(); }, 2000));
    QTest::keyClick(window, Qt::Key_Shift);
    EXPECT_FALSE(rest->resting()) << "a key";
    ASSERT_TRUE(QTest::qWaitFor([rest] { return rest->resting(); }, 2000));

    QMouseEvent synthetic(QEvent::MouseMove, QPointF(30, 30), QPointF(30, 30), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(window, &synthetic);
    EXPECT_TRUE(rest->resting()) << "no user made that event";

    // Input spread over more than the rest time keeps the user awake.
    for (int i = 0; i < 6; ++i) {
        QTest::mouseMove(window, QPoint(40 + i, 40));
        QTest::qWait(100);
        EXPECT_FALSE(rest->resting()) << i;
    }
}

// Left alone, the breath runs down to its low point without a jump, holds
// there without drawing, and the next input starts it from that point.
TEST_F(DecorationTest, PulsingGlowComesToRestWhileTheUserRests)
{
    activate();
    QQuickItem* pulse = create(R"(
PulsingGlow {
    width: 8; height: 8
    active: true
    // Steps up while the user rests: a breath coming to rest only falls.
    property int risesAtRest: 0
    property real lastDriver: driver
    onDriverChanged: {
        if (userResting && driver > lastDriver)
            ++risesAtRest
        lastDriver = driver
    }
    Rectangle { anchors.fill: parent; radius: 4 }
})");
    ASSERT_NE(pulse, nullptr);
    const double first = pulse->property("elapsed").toDouble();
    ASSERT_TRUE(QTest::qWaitFor([pulse, first] { return pulse->property("elapsed").toDouble() != first; }));

    InputRest* rest = inputRest(std::chrono::milliseconds(200));
    ASSERT_NE(rest, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([pulse] { return pulse->property("settled").toBool(); }, 6000))
        << "at rest within one breath";
    EXPECT_EQ(pulse->property("driver").toDouble(), 0.0) << "its low point";
    EXPECT_FALSE(pulse->property("moving").toBool());
    EXPECT_EQ(pulse->property("risesAtRest").toInt(), 0) << "it turned where it stood";

    QTest::qWait(200);  // the frame that shows the low point
    long frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, pulse, [&frames] { ++frames; });
    const double held = pulse->property("elapsed").toDouble();
    QTest::qWait(1000);
    EXPECT_EQ(pulse->property("elapsed").toDouble(), held) << "holds still";
    EXPECT_EQ(frames, 0) << "a resting window draws nothing";

    QTest::mouseMove(window, QPoint(60, 60));
    EXPECT_FALSE(rest->resting());
    // A loaded machine may already show the first frame of the new breath.
    EXPECT_NEAR(pulse->property("driver").toDouble(), 0.0, 0.02) << "resumes from where it stands";
    ASSERT_TRUE(QTest::qWaitFor([pulse] { return pulse->property("driver").toDouble() > 0; }, 1000))
        << "breathing again";
    // The clock's phase would be 0.6 or more by now.
    EXPECT_LT(pulse->property("driver").toDouble(), 0.3) << "from the low point, not the clock's phase";
}

// How the window goes out of the user's sight, and how it comes back.
enum class Away { anotherWindowActive, minimized };

const char* name(Away away)
{
    return away == Away::minimized ? "minimized" : "anotherWindowActive";
}

void PrintTo(Away away, std::ostream* out)
{
    *out << name(away);
}

class PulsingGlowAwayTest : public DecorationTest, public ::testing::WithParamInterface<Away> {
protected:
    void leave()
    {
        if (GetParam() == Away::minimized) {
            window->showMinimized();
            return;
        }
        other.setGeometry(40, 40, 200, 120);
        other.show();
        other.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }

    void comeBack()
    {
        if (GetParam() == Away::minimized)
            window->showNormal();
        activate();
    }

    QWindow other;
};

TEST_P(PulsingGlowAwayTest, HoldsStillWhileAwayAndResumesAtTheClock)
{
    activate();
    QQuickItem* pulse = create(R"(
PulsingGlow {
    width: 8; height: 8
    active: true
    Rectangle { anchors.fill: parent; radius: 4 }
})");
    QQuickItem* glow = child(pulse, u"pulseGlow"_s);
    ASSERT_NE(glow, nullptr);
    const double first = pulse->property("elapsed").toDouble();
    ASSERT_TRUE(QTest::qWaitFor([pulse, first] { return pulse->property("elapsed").toDouble() != first; }))
        << "breathing in the active window";

    leave();
    ASSERT_TRUE(QTest::qWaitFor([pulse] { return !pulse->property("moving").toBool(); }));
    EXPECT_TRUE(glow->isVisible()) << "held, not dropped";
    const double held = pulse->property("elapsed").toDouble();
    QTest::qWait(400);
    EXPECT_EQ(pulse->property("elapsed").toDouble(), held) << "no step while away";

    // Back in sight it shows the phase the clock has reached, not the one it
    // was held at.
    const double startedAt = pulse->property("startedAt").toDouble();
    const double before = double(QDateTime::currentMSecsSinceEpoch()) - startedAt;
    comeBack();
    ASSERT_TRUE(QTest::qWaitFor([pulse] { return pulse->property("moving").toBool(); }));
    const double after = double(QDateTime::currentMSecsSinceEpoch()) - startedAt;
    const double resumed = pulse->property("elapsed").toDouble();
    EXPECT_GE(resumed, before);
    EXPECT_LE(resumed, after);
    EXPECT_GE(resumed - held, 400.0);
    EXPECT_EQ(pulse->property("driver").toDouble(), tavrel::pulseDriver(resumed));
    ASSERT_TRUE(QTest::qWaitFor([pulse, resumed] { return pulse->property("elapsed").toDouble() != resumed; }))
        << "breathing on";
}

INSTANTIATE_TEST_SUITE_P(, PulsingGlowAwayTest, ::testing::Values(Away::anotherWindowActive, Away::minimized),
                         [](const ::testing::TestParamInfo<Away>& info) { return name(info.param); });

TEST_F(DecorationTest, PulsingGlowStepsFewerTimesThanTheWindowMayDraw)
{
    activate();
    QQuickItem* pulse = create(R"(
PulsingGlow {
    width: 8; height: 8
    active: true
    property int steps: 0
    onDriverChanged: ++steps
    Rectangle { anchors.fill: parent; radius: 4 }
})");
    QElapsedTimer clock;
    clock.start();
    const int before = pulse->property("steps").toInt();
    QTest::qWait(1000);
    const double seconds = double(clock.elapsed()) / 1000.0;
    EXPECT_LE(pulse->property("steps").toInt() - before, int(seconds * 1000.0 / tavrel::pulseStepMs) + 1);
    EXPECT_GT(pulse->property("steps").toInt(), before);
}

// Every animation advances on the application's frame clock: a one-second
// animation takes at most one step per tick.
TEST_F(DecorationTest, AnimationsStepAtMostThirtyTimesASecond)
{
    hideHomeWindow();
    bringProgramToForeground();
    const AnimationRun run = playAnimation(1000, 5000);
    ASSERT_TRUE(run.ended);
    EXPECT_LE(run.steps, 31) << "30 a second, and the last one";
    EXPECT_GE(run.steps, 10) << "the foreground pace";
}

// With none of the program's windows active, the same animation takes about
// one step a second and still ends on time.
TEST_F(DecorationTest, AnimationsStepOnceASecondInTheBackground)
{
    hideHomeWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    const AnimationRun run = playAnimation(2000, 6000);
    ASSERT_TRUE(run.ended);
    EXPECT_LE(run.steps, 4) << "a step a second, and the last one";
    EXPECT_LT(run.elapsedMs, 3500) << "ends about when it would";
}

// In the foreground while the user rests: about five steps a second.
TEST_F(DecorationTest, AnimationsStepGentlyWhileTheUserRests)
{
    hideHomeWindow();
    bringProgramToForeground();
    InputRest* rest = inputRest(std::chrono::milliseconds(100));
    ASSERT_NE(rest, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([rest] { return rest->resting(); }));
    const AnimationRun run = playAnimation(2000, 6000);
    ASSERT_TRUE(run.ended);
    EXPECT_LE(run.steps, 12) << "five a second, and the last one";
    EXPECT_GE(run.steps, 5) << "still moving";
}

// Whatever asks for frames, and however often, they start at least a
// thirtieth of a second apart: here each frame asks for the next one as soon
// as it is on screen, as the toolkit's spinner does. (The frames that show a
// newly exposed window are drawn at once, before the pacing.)
TEST_F(DecorationTest, FramesStartAThirtiethOfASecondApart)
{
    hideHomeWindow();
    QQuickView view;
    view.setColor(Qt::black);
    view.resize(120, 80);
    new tavrel::FramePacer(&view);
    QElapsedTimer clock;
    std::vector<qint64> starts;
    QObject::connect(&view, &QQuickWindow::afterAnimating, &view,
                     [&] { starts.push_back(clock.nsecsElapsed()); });
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&view] { view.update(); });
    clock.start();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitFor([&starts] { return starts.size() >= 3; }));
    starts.clear();
    ASSERT_TRUE(QTest::qWaitFor([&starts] { return starts.size() >= 25; }, 10000));

    qint64 closest = std::numeric_limits<qint64>::max();
    for (std::size_t i = 1; i < starts.size(); ++i)
        closest = std::min(closest, starts[i] - starts[i - 1]);
    // Half a millisecond for the polish that comes between the pacing and the signal.
    EXPECT_GE(closest, tavrel::minFrameInterval.count() - 500'000) << "ns between two frame starts";
}

// A glow whose blur changes (a breath, a hover) is redrawn in one frame.
TEST_F(DecorationTest, GlowChangingSizeTakesOneFrame)
{
    hideHomeWindow();
    QQuickView view;
    view.setColor(Qt::black);
    view.resize(120, 80);
    QQuickItem* lit = create(R"(
Item {
    width: 60; height: 60
    property alias blur: glow.blur
    GlowShadow { id: glow; target: box; blur: 6; alpha: 0.5 }
    Rectangle { id: box; x: 20; y: 20; width: 20; height: 20; radius: 4 }
})");
    ASSERT_NE(lit, nullptr);
    lit->setParentItem(view.contentItem());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(300);

    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; });
    lit->setProperty("blur", 12);
    ASSERT_TRUE(QTest::qWaitFor([&frames] { return frames > 0; }));
    QTest::qWait(300);
    EXPECT_EQ(frames, 1);
}

TEST_F(DecorationTest, AuroraBlobsKeepTheirPixelOffsetsAndAreClipped)
{
    QQuickItem* top = item(u"auroraTopBlob"_s);
    QQuickItem* bottom = item(u"auroraBottomBlob"_s);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    QQuickItem* aurora = top->parentItem();
    EXPECT_TRUE(aurora->clip());

    for (const QSize size : {QSize(1360, 820), QSize(1600, 1000)}) {
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([aurora, size] { return aurora->width() == size.width(); }));
        EXPECT_EQ(top->width(), 520);
        EXPECT_EQ(top->height(), 520);
        EXPECT_EQ(top->x(), -180);
        EXPECT_EQ(top->y(), -160);
        EXPECT_EQ(bottom->width(), 520);
        EXPECT_EQ(bottom->x() + bottom->width(), aurora->width() + 220);
        EXPECT_EQ(bottom->y() + bottom->height(), aurora->height() + 200);
    }
}

}  // namespace
}  // namespace tavrel::test
