// SPDX-License-Identifier: MIT
// The ports table under load, in the program's real window: 40,000 sockets,
// auto-refresh every 2 s, and
//  - the longest stall of the event loop while refreshes land (a 1 ms probe
//    timer; a gap between its ticks is time the loop could not run), and
//  - the frame times while the list is flicked (intervals of frameSwapped).
// Run under Xvfb: xvfb-run -a -s "-screen 0 1600x1000x24" bench_ports_table

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_setup.h"
#include "state/ports_controller.h"

using namespace tavrel;
using namespace std::chrono_literals;

namespace {

constexpr int entryCount = 40000;

// A machine with `entryCount` sockets over a few thousand processes. Every
// scan reports the same sockets as new objects, as a real scan does.
class GeneratedScanner final : public Scanner {
public:
    QFuture<ScanResult> scan(const ScanRequest&) override
    {
        return QtConcurrent::run([] {
            ScanResult result;
            result.entries.reserve(entryCount);
            for (int i = 0; i < entryCount; ++i) {
                auto entry = std::make_shared<PortEntry>();
                const bool udp = i % 5 == 0;
                entry->protocol = udp ? PortProtocol::udp : PortProtocol::tcp;
                entry->isIpV6 = i % 7 == 0;
                entry->localAddress = entry->isIpV6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
                entry->localPort = quint16(1024 + i % 60000);
                if (!udp) {
                    entry->remoteAddress = entry->localAddress;
                    entry->remotePort = quint16(30000 + i % 30000);
                    entry->state = i % 3 == 0 ? TcpState::listen : TcpState::established;
                }
                entry->pid = quint32(1000 + i % 3000);
                entry->processName = QStringLiteral("process-%1.exe").arg(entry->pid);
                entry->processPath = QStringLiteral("C:\\Program Files\\Vendor %1\\process-%1.exe").arg(entry->pid);
                if (i % 11 == 0)
                    entry->services = {QStringLiteral("Service%1").arg(i % 97), QStringLiteral("Helper")};
                result.entries.append(std::move(entry));
            }
            return result;
        });
    }

    QFuture<TerminateOutcome> killProcess(qint64, std::optional<quint64>) override
    {
        return QtFuture::makeReadyFuture(TerminateOutcome::refused);
    }
    QFuture<CloseOutcome> closeConnection(const PortEntryPtr&) override
    {
        return QtFuture::makeReadyFuture(CloseOutcome::notFound);
    }
    // Made-up sockets ask for no rights.
    bool isElevated() override { return false; }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Gaps {
    std::vector<double> wall;  // between the probe's ticks
    std::vector<double> cpu;   // the event loop's own CPU time within each gap
};

// Gaps between the ticks of a 1 ms timer over `duration`, in ms. On a loaded
// machine a gap can also be time the thread waited for a core; its CPU time
// tells the loop's own work apart from that.
Gaps probeGaps(std::chrono::milliseconds duration)
{
    Gaps gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double lastCpu = threadCpuMs();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        gaps.wall.push_back(double(now - last) / 1e6);
        gaps.cpu.push_back(cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    });
    probe.start();
    QTest::qWait(int(duration.count()));
    return gaps;
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    setUpApplication(app);

    PortsController controller(std::make_unique<GeneratedScanner>());
    // The listeners' share of a refresh: from the first listener of `changed`
    // (connected before the window's) to the last (connected after them).
    QElapsedTimer handling;
    std::vector<double> handlingMs;
    QObject::connect(&controller, &PortsController::changed, [&] { handling.start(); });
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadWindow(engine, &controller);
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "bench_ports_table: the window did not show\n");
        return 1;
    }
    window->resize(1360, 820);
    QObject::connect(&controller, &PortsController::changed, [&] {
        if (!controller.loading())
            handlingMs.push_back(double(handling.nsecsElapsed()) / 1e6);
    });
    if (!QTest::qWaitFor([&] { return controller.totalCount() == entryCount; }, 60000)) {
        std::fprintf(stderr, "bench_ports_table: the first scan did not land\n");
        return 1;
    }
    QTest::qWait(1000);  // the first entrance

    // Stalls while refreshes land.
    int refreshes = 0;
    QObject::connect(&controller, &PortsController::changed, [&] {
        static bool wasLoading = false;
        if (wasLoading && !controller.loading())
            ++refreshes;
        wasLoading = controller.loading();
    });
    const Gaps idle = probeGaps(1500ms);
    handlingMs.clear();
    controller.setAutoRefresh(2s);
    const Gaps busy = probeGaps(12s);
    std::printf("entries: %d\n", entryCount);
    std::printf("event loop, idle 1.5 s:            longest gap %.1f ms (own CPU in a gap at most %.1f ms), p99 %.2f ms\n",
                percentile(idle.wall, 1.0), percentile(idle.cpu, 1.0), percentile(idle.wall, 0.99));
    std::printf("event loop, 12 s with %d refreshes: longest gap %.1f ms (own CPU in a gap at most %.1f ms), p99 %.2f ms\n",
                refreshes, percentile(busy.wall, 1.0), percentile(busy.cpu, 1.0), percentile(busy.wall, 0.99));
    std::printf("listeners of a refresh's notification: median %.1f ms, longest %.1f ms\n",
                percentile(handlingMs, 0.5), percentile(handlingMs, 1.0));

    // Frames while flicking, refreshes still landing.
    auto* list = findWindowItem(window, QStringLiteral("portsList"));
    if (!list) {
        std::fprintf(stderr, "bench_ports_table: no list\n");
        return 1;
    }
    std::vector<double> frames;
    QElapsedTimer frameClock;
    frameClock.start();
    qint64 lastFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = frameClock.nsecsElapsed();
        if (lastFrame >= 0)
            frames.push_back(double(now - lastFrame) / 1e6);
        lastFrame = now;
    });
    QTimer flicker;
    flicker.setInterval(400);
    QObject::connect(&flicker, &QTimer::timeout, [&] {
        QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -4000));
    });
    flicker.start();
    QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -4000));
    QTest::qWait(6000);
    flicker.stop();
    const double contentY = list->property("contentY").toDouble();
    std::printf("flicking 6 s (%.0f px scrolled, %zu frames): frame median %.1f ms, p95 %.1f ms, longest %.1f ms\n",
                contentY, frames.size() + 1, percentile(frames, 0.5), percentile(frames, 0.95),
                percentile(frames, 1.0));
    std::fflush(stdout);
    std::_Exit(0);  // a scan may still run on its worker; nothing to keep
}
