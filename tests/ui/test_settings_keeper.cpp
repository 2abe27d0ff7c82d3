// SPDX-License-Identifier: MIT
// The remembered settings with the real window: what one run leaves, the
// next one starts with; a place on no screen is not taken.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QScreen>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app_setup.h"
#include "fake_scanner.h"
#include "settings_keeper.h"
#include "window_place.h"
#include "state/ports_controller.h"

using namespace Qt::StringLiterals;

namespace tavrel {
namespace {

// Screen areas handed to windowProperties unless a test passes its own, so the expected positions
// follow from fixed numbers and not from the machine's real screen.
const QList<QRect> oneScreen{QRect(0, 0, 1600, 1000)};

class SettingsKeeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static initialiser runs setUpApplication once per process, although SetUp runs
        // before each test; the comma operator turns the call into the stored true.
        static const bool applicationReady = (setUpApplication(*qGuiApp), true);
        (void)applicationReady;
    }

    // One run of the program: a controller, the keeper, the window.
    struct Run {
        // Declaration order matters: the keeper is built on the settings and the controller by
        // reference, so it comes after them and is destroyed before them.
        std::unique_ptr<QSettings> settings;
        std::unique_ptr<PortsController> controller;
        std::unique_ptr<SettingsKeeper> keeper;
        std::unique_ptr<QQmlApplicationEngine> engine;
        // A plain pointer that Run does not delete; it is null when loadWindow gave no window,
        // which the tests assert against.
        QQuickWindow* window = nullptr;

        // The engine goes first, while the controller and keeper that its window was set up with
        // are still alive, whatever the order of the members.
        ~Run() { engine.reset(); }
    };

    // Builds one run on the test's settings.ini. The controller is restored before the window is
    // loaded, so the window starts from the stored state, and the window's place is worked out
    // before it exists and passed in as properties. A second call in the same test reads what the
    // first run saved.
    std::unique_ptr<Run> start(const QList<QRect>& screens = oneScreen)
    {
        auto run = std::make_unique<Run>();
        run->settings = std::make_unique<QSettings>(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
        run->controller = std::make_unique<PortsController>(std::make_unique<test::FakeScanner>());
        run->keeper = std::make_unique<SettingsKeeper>(*run->settings, *run->controller);
        run->keeper->restoreController();
        run->engine = std::make_unique<QQmlApplicationEngine>();
        run->window = loadWindow(*run->engine, run->controller.get(), run->keeper->windowProperties(screens));
        if (run->window) {
            // The keeper can watch only a window that exists; without one the run is still
            // returned, and the caller's ASSERT reports it.
            run->keeper->watch(run->window);
            (void)QTest::qWaitForWindowExposed(run->window);
        }
        return run;
    }

    // Googletest makes a new fixture for each test, so runs within a test share this directory and
    // separate tests do not.
    QTemporaryDir dir;
};

TEST_F(SettingsKeeperTest, WhatOneRunLeavesTheNextStartsWith)
{
    {
        // The inner scope destroys the whole first run before the second one starts.
        const auto first = start();
        ASSERT_NE(first->window, nullptr);
        first->controller->toggleProtocol(std::nullopt, false);
        first->controller->setOnlyListening(true);
        first->controller->sortBy(SortColumn::pid);
        // Sorting by the same column again turns the order round, hence the descending order
        // expected below.
        first->controller->sortBy(SortColumn::pid);
        first->controller->setAutoRefreshSeconds(5);
        // Neither the search nor the one process is kept.
        first->controller->setQuery(u"nginx"_s);
        first->controller->setProcessFilter(321, u"nginx"_s);
        first->window->setGeometry(QRect(120, 90, 1000, 640));
        // The window system may apply a geometry later than it is asked for; saving before it has
        // would store another place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->window->geometry() == QRect(120, 90, 1000, 640); }));
        first->keeper->save();
        // Writes pending changes to the file now.
        first->settings->sync();
    }
    const auto second = start();
    ASSERT_NE(second->window, nullptr);
    const PortsController& c = *second->controller;
    EXPECT_TRUE(c.showTcp());
    EXPECT_FALSE(c.showUdp());
    EXPECT_TRUE(c.onlyListening());
    EXPECT_EQ(c.sortColumn(), SortColumn::pid);
    EXPECT_FALSE(c.ascending());
    EXPECT_EQ(c.autoRefreshSeconds(), 5);
    EXPECT_EQ(c.query(), QString());
    EXPECT_FALSE(c.hasProcessFilter());
    EXPECT_EQ(second->window->geometry(), QRect(120, 90, 1000, 640));
}

TEST_F(SettingsKeeperTest, APlaceOnNoScreenIsMovedOntoOne)
{
    {
        // Leaving the scope destroys this QSettings, which writes the file before the next one
        // reads it.
        QSettings settings(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
        ViewSettings view;
        view.windowGeometry = QRect(5000, 3000, 1000, 700);
        view.maximized = true;
        writeViewSettings(settings, view);
    }
    QSettings settings(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    PortsController controller(std::make_unique<test::FakeScanner>());
    SettingsKeeper keeper(settings, controller);
    const QVariantMap offScreen = keeper.windowProperties(oneScreen);
    // The stored 1000x700 window at (5000, 3000) keeps its size and goes to the nearest corner:
    // 1600 - 1000 = 600 and 1000 - 700 = 300.
    EXPECT_EQ(offScreen.value(u"x"_s).toInt(), 600);
    EXPECT_EQ(offScreen.value(u"y"_s).toInt(), 300);
    EXPECT_EQ(offScreen.value(u"width"_s).toInt(), 1000);
    EXPECT_EQ(offScreen.value(u"height"_s).toInt(), 700);
    EXPECT_EQ(offScreen.value(u"visibility"_s).toInt(), int(QWindow::Maximized));

    // Its top edge showing on the second screen: moved up to lie wholly on it.
    const QVariantMap onSecond = keeper.windowProperties({QRect(0, 0, 1600, 1000), QRect(1600, 0, 4000, 3020)});
    // The second screen ends at x 5600 and y 3020, so the window goes to 5600 - 1000 = 4600 and
    // 3020 - 700 = 2320.
    EXPECT_EQ(onSecond.value(u"x"_s).toInt(), 4600);
    EXPECT_EQ(onSecond.value(u"y"_s).toInt(), 2320);
    EXPECT_EQ(onSecond.value(u"height"_s).toInt(), 700);
}

// The largest size the settings take once made the window system fail to
// make a framebuffer at every start: the window opens on the screen instead.
TEST_F(SettingsKeeperTest, AHugeStoredSizeOpensWithinTheScreen)
{
    {
        QSettings settings(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
        ViewSettings view;
        view.windowGeometry = QRect(0, 0, 32767, 32767);
        writeViewSettings(settings, view);
    }
    // A real window is shown here, so the real screens are used instead of oneScreen.
    const QList<QRect> screens = availableScreenAreas();
    ASSERT_FALSE(screens.isEmpty());
    const auto run = start(screens);
    ASSERT_NE(run->window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run->window));
    // The frame too, title bar and all, where the window system draws one.
    const QRect available = run->window->screen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(run->window->frameGeometry()); }))
        << run->window->width() << "x" << run->window->height();
    // It draws: the exit button at the header's right end is on the window.
    QQuickItem* exit = findWindowItem(run->window, u"exitButton"_s);
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([exit] { return exit->isVisible(); }));
    // Scene coordinates start at the window's content corner, so the button is compared with a
    // rectangle from (0, 0).
    const QRectF place = exit->mapRectToScene(QRectF(0, 0, exit->width(), exit->height()));
    EXPECT_TRUE(QRectF(QPointF(0, 0), run->window->size()).contains(place));
    const QImage frame = run->window->grabWindow();
    // The grabbed image is in device pixels, the window's size in logical ones.
    EXPECT_EQ(frame.size(), run->window->size() * run->window->devicePixelRatio());
}

TEST_F(SettingsKeeperTest, AMaximizedWindowKeepsItsNormalPlace)
{
    {
        const auto first = start();
        ASSERT_NE(first->window, nullptr);
        first->window->setGeometry(QRect(100, 80, 1100, 700));
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->window->geometry() == QRect(100, 80, 1100, 700); }));
        first->keeper->save();
        first->window->showMaximized();
        // Maximizing also takes effect later; without the wait the next save could still see the
        // normal state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->window->windowStates() & Qt::WindowMaximized; }));
        // Saved while maximized: this must set the flag and leave the normal geometry stored, not
        // the screen-filling one.
        first->keeper->save();
    }
    QSettings settings(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    const ViewSettings view = readViewSettings(settings, {0, 2, 5, 15});
    EXPECT_TRUE(view.maximized);
    EXPECT_EQ(view.windowGeometry, QRect(100, 80, 1100, 700));
}

}  // namespace
}  // namespace tavrel
