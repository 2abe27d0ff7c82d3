// SPDX-License-Identifier: MIT
// Whether the program can open a window, asked before Qt would abort: the
// table of what Qt reads, and the real program started without a display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QtGlobal>

#include <vector>

#include "window_system_check.h"

using namespace tavrel;

TEST(WindowSystemCheck, ADisplayOrANamedPlatformIsEnough)
{
    // The environment's values stand in the order platform, X display, Wayland display. One of
    // them, or a platform option followed by its name, is enough; an unrelated option is not.
    const struct {
        const char* what;
        std::vector<const char*> args;
        WindowSystemEnvironment environment;
        bool lacks;
    } cases[] = {
        {"nothing at all", {"vesk-tavrel"}, {}, true},
        {"an X display", {"vesk-tavrel"}, {"", ":0", ""}, false},
        {"a Wayland display", {"vesk-tavrel"}, {"", "", "wayland-0"}, false},
        {"a platform in the environment", {"vesk-tavrel"}, {"offscreen", "", ""}, false},
        {"-platform on the command line", {"vesk-tavrel", "-platform", "offscreen"}, {}, false},
        {"--platform on the command line", {"vesk-tavrel", "--platform", "vnc"}, {}, false},
        {"-platform without its name", {"vesk-tavrel", "-platform"}, {}, true},
        {"another option", {"vesk-tavrel", "-reverse"}, {}, true},
    };
    for (const auto& c : cases) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        const bool expected = false;  // the system's own window system is always there
#else
        const bool expected = c.lacks;
#endif
        // The array has no closing null as a real argv does, so the count is the only limit. The
        // case ending in "-platform" checks that the search for a name stops there.
        EXPECT_EQ(lacksWindowSystem(int(c.args.size()), c.args.data(), c.environment), expected) << c.what;
    }
}

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
TEST(WindowSystemCheck, TheProgramWithoutADisplaySaysWhatToDoAndFails)
{
    // The rest of the environment is kept, and only what could lead Qt to a platform is removed,
    // so the result is the same on a desktop as on a machine that sets QT_QPA_PLATFORM.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    const bool finished = program.waitForFinished(60000);
    // A program that did open a window would run on; it is ended and waited for before the
    // assertion below leaves the test.
    if (!finished) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(finished) << "the program kept running without a display";
    // An abort ends the process by a signal, which QProcess reports as CrashExit. The exit code
    // checked next means something only after a normal exit.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "Qt's abort instead of our message";
    EXPECT_EQ(program.exitCode(), 1);
    // Trimmed so that the closing line break is not counted; one inside the message still fails
    // the last check.
    const QString said = QString::fromUtf8(program.readAllStandardError()).trimmed();
    EXPECT_EQ(said, noWindowSystemMessage());
    EXPECT_FALSE(said.contains(QLatin1Char('\n'))) << "one line";
}
#endif
