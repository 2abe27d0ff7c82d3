// SPDX-License-Identifier: MIT
// What a window left open costs: the program's real window over the fixed
// sockets of the screenshot tool (58 of them), auto-refresh every 15 s, then
//  - the window active for a while: process CPU and frames drawn;
//  - another X window active (an xmessage given the input focus by xdotool)
//    for as long: the same figures.
// CPU is the whole process's (every thread, the rasteriser's included), read
// from /proc/self/stat; frames are counted at QQuickWindow::frameSwapped.
// (A minimized window cannot be had without a window manager; the UI tests
// cover that case.)
// Run under Xvfb with xdotool and xmessage installed:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/linux/bench/bench_idle_window [seconds]

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app_setup.h"
#include "fixed_scanner.h"
#include "state/ports_controller.h"

using namespace tavrel;

namespace {

[[noreturn]] void fail(const char* message)
{
    std::fprintf(stderr, "bench_idle_window: %s\n", message);
    std::fflush(stderr);
    std::_Exit(1);
}

// User plus system time of the whole process, in seconds: the 14th and 15th
// fields of /proc/self/stat, counted after the parenthesised command name,
// which may itself hold spaces.
double processCpuSeconds()
{
    std::ifstream file("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        fail("cannot read /proc/self/stat");
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Counts {
    std::atomic<long> frames{0};
    long refreshes = 0;
};

struct Figures {
    double cpuPercent;
    double framesPerSecond;
    long refreshes;
};

Figures measure(const Counts& counts, int seconds)
{
    QElapsedTimer wall;
    const long framesBefore = counts.frames.load();
    const long refreshesBefore = counts.refreshes;
    const double cpuBefore = processCpuSeconds();
    wall.start();
    // A plain event loop, as the program runs one: QTest::qWait would wake
    // the process every 10 ms.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    return {100.0 * (processCpuSeconds() - cpuBefore) / elapsed,
            double(counts.frames.load() - framesBefore) / elapsed, counts.refreshes - refreshesBefore};
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    setUpApplication(app);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (seconds <= 0)
        fail("the argument is the length of each phase in seconds");
    for (const char* tool : {"xdotool", "xmessage"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            fail("needs xdotool and xmessage");
    }

    PortsController controller(std::make_unique<tools::FixedScanner>());
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadWindow(engine, &controller);
    if (!window || !QTest::qWaitForWindowExposed(window))
        fail("the window did not show");
    window->resize(1360, 820);
    // The pointer rests outside the window, so that no row shows a hover.
    if (QScreen* screen = window->screen())
        QCursor::setPos(screen, screen->geometry().bottomRight());
    Counts counts;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&counts] { ++counts.frames; },
                     Qt::DirectConnection);
    bool wasLoading = controller.loading();
    QObject::connect(&controller, &PortsController::changed, &controller, [&] {
        if (wasLoading && !controller.loading())
            ++counts.refreshes;
        wasLoading = controller.loading();
    });

    if (!QTest::qWaitFor([&] { return controller.lastUpdated().has_value(); }, 10000))
        fail("the first scan did not land");
    controller.setAutoRefreshSeconds(15);
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        fail("the window did not become active");
    QTest::qWait(2000);  // the entrance animations
    const long entries = long(controller.allEntries().size());
    const Figures active = measure(counts, seconds);

    // Another client's window takes the input focus, as when the user works
    // in another program. Without a window manager xdotool gives the focus
    // directly (windowfocus), which is what the toolkit reads as activation.
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("tavrel-bench-other"),
                                              QStringLiteral("another program")});
    if (!other.waitForStarted())
        fail("xmessage did not start");
    const QString otherId = run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--sync"),
                                 QStringLiteral("--classname"), QStringLiteral("tavrel-bench-other")})
                                .section(QLatin1Char('\n'), 0, 0);
    if (otherId.isEmpty())
        fail("xdotool did not find the other window");
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), otherId});
    if (!QTest::qWaitFor([window] { return !window->isActive(); }, 5000))
        fail("the window stayed active");
    QTest::qWait(500);
    const Figures inactive = measure(counts, seconds);
    other.kill();
    other.waitForFinished();

    std::printf("window 1360x820, %ld sockets, auto-refresh 15 s, %d s per phase\n", entries, seconds);
    std::printf("window active:          CPU %5.1f %% of one core, %5.1f frames/s, %ld refreshes\n",
                active.cpuPercent, active.framesPerSecond, active.refreshes);
    std::printf("another window active:  CPU %5.1f %% of one core, %5.1f frames/s, %ld refreshes\n",
                inactive.cpuPercent, inactive.framesPerSecond, inactive.refreshes);
    std::fflush(stdout);
    std::_Exit(0);  // a scan may still run on its worker; nothing to keep
}
