// SPDX-License-Identifier: MIT
// What a window left open costs: the program's real window, filling a
// 1600x1000 screen, over the real scanner joining a generated machine
// (generated_population.h), auto-refresh every 2 s by default. Three phases,
// each as long as given:
//  - the window active, after a rest without input (decorations hold still);
//  - the pointer moving over the table at 60 moves a second;
//  - another X window active (an xmessage given the input focus by xdotool).
// For each: CPU of the whole process (every thread, the scanner's and the
// rasteriser's included) in % of one core, read from /proc/self/stat, and
// frames drawn per second, counted at QQuickWindow::frameSwapped.
// (A minimized window cannot be had without a window manager; the UI tests
// cover that case.)
// Run under Xvfb with xdotool and xmessage installed:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/linux/bench/bench_idle_window
//       [--sockets 80] [--churn-every 0] [--refresh 2] [--seconds 30]
// bench/idle_window.sh runs the two cases the README quotes.

#include <QCommandLineParser>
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
#include "generated_population.h"
#include "theme/input_rest.h"
#include "services/port_scanner.h"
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

// Runs a plain event loop for `seconds`, as the program runs one (QTest::qWait
// would wake the process every 10 ms), and measures over it.
Figures measure(const Counts& counts, int seconds)
{
    QElapsedTimer wall;
    const long framesBefore = counts.frames.load();
    const long refreshesBefore = counts.refreshes;
    const double cpuBefore = processCpuSeconds();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    return {100.0 * (processCpuSeconds() - cpuBefore) / elapsed,
            double(counts.frames.load() - framesBefore) / elapsed, counts.refreshes - refreshesBefore};
}

// Waits in a plain event loop, without measuring.
void rest(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

void print(const char* phase, const Figures& figures)
{
    std::printf("%-34s CPU %5.1f %% of one core, %5.1f frames/s, %ld refreshes\n", phase, figures.cpuPercent,
                figures.framesPerSecond, figures.refreshes);
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    setUpApplication(app);
    QCommandLineParser options;
    const auto option = [&](const char* name, const char* about, const char* fallback) {
        options.addOption({QString::fromLatin1(name), QString::fromLatin1(about), QStringLiteral("n"),
                           QString::fromLatin1(fallback)});
    };
    option("sockets", "Sockets of the generated machine.", "80");
    option("churn-every", "One socket in n is a new one each scan; 0: none.", "0");
    option("refresh", "Auto-refresh period in seconds.", "2");
    option("seconds", "Length of each phase in seconds.", "30");
    options.process(app);
    const auto number = [&](const char* name) { return options.value(QString::fromLatin1(name)).toInt(); };
    const int sockets = number("sockets");
    const int churnEvery = number("churn-every");
    const int refreshSeconds = number("refresh");
    const int seconds = number("seconds");
    if (sockets <= 0 || churnEvery < 0 || refreshSeconds <= 0 || seconds <= 0)
        fail("sockets, refresh and seconds are positive; churn-every is 0 or more");
    for (const char* tool : {"xdotool", "xmessage"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            fail("needs xdotool and xmessage");
    }

    PortsController controller(
        std::make_unique<PortScanner>(bench::generatedReads({sockets, churnEvery, 0})));
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadWindow(engine, &controller);
    if (!window || !QTest::qWaitForWindowExposed(window))
        fail("the window did not show");
    QScreen* screen = window->screen();
    if (!screen)
        fail("the window has no screen");
    window->setGeometry(screen->geometry());
    // The pointer rests outside the table, so that no row shows a hover.
    const QPoint restingPointer = screen->geometry().bottomRight();
    QCursor::setPos(screen, restingPointer);
    Counts counts;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&counts] { ++counts.frames; },
                     Qt::DirectConnection);
    bool wasLoading = controller.loading();
    QObject::connect(&controller, &PortsController::changed, &controller, [&] {
        if (wasLoading && !controller.loading())
            ++counts.refreshes;
        wasLoading = controller.loading();
    });

    if (!QTest::qWaitFor([&] { return controller.lastUpdated().has_value(); }, 30000))
        fail("the first scan did not land");
    controller.setAutoRefreshSeconds(refreshSeconds);
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        fail("the window did not become active");
    const long entries = long(controller.allEntries().size());

    // No input from here on: the decorations come to rest.
    rest(InputRest::restAfter + std::chrono::seconds(2));
    const Figures idle = measure(counts, seconds);

    // The pointer sweeps up and down over the table's rows.
    const QRect area = screen->geometry();
    QTimer sweep;
    int step = 0;
    QObject::connect(&sweep, &QTimer::timeout, &sweep, [&] {
        const int rows = 40;
        const int position = step++ % (2 * rows);
        const int row = position < rows ? position : 2 * rows - position;
        QCursor::setPos(screen, area.left() + area.width() / 3, area.top() + 240 + row * 16);
    });
    sweep.start(16);
    const Figures moving = measure(counts, seconds);
    sweep.stop();
    QCursor::setPos(screen, restingPointer);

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
    rest(std::chrono::milliseconds(500));
    const Figures inactive = measure(counts, seconds);
    other.kill();
    other.waitForFinished();

    std::printf("window %dx%d, %ld sockets, one in %d new each scan, auto-refresh %d s, %d s per phase\n",
                window->width(), window->height(), entries, churnEvery, refreshSeconds, seconds);
    print("window active, no input for 30 s:", idle);
    print("pointer moving over the table:", moving);
    print("another window active:", inactive);
    std::fflush(stdout);
    std::_Exit(0);  // a scan may still run on its worker; nothing to keep
}
