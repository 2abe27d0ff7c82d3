// SPDX-License-Identifier: MIT
// The program's real window with the real scanner, active and refreshing every
// 2 s for a long time: resident memory and CPU per refresh as it goes. Meant to run in
// bench/soak.sh, which gives it a private network namespace full of socket and
// process churn and counts the runs that crashed.
//
//   bench_soak [--seconds S]     (default 600; run under Xvfb)
//
// Prints a line a minute and, at the end, "key value" lines: refreshes, failed
// refreshes, entries, CPU per refresh (process CPU between two refreshes that
// landed, in ms), scan time, resident memory at the first refresh, its peak
// and at the end.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "app_setup.h"
#include "services/port_scanner.h"
#include "state/ports_controller.h"

using namespace tavrel;
using namespace std::chrono_literals;

namespace {

double processCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The kernel's own high-water mark of resident memory (VmHWM), in MiB.
double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return double(kib) / 1024.0;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

struct Samples {
    std::vector<double> cpuMs;   // per refresh
    std::vector<double> scanMs;  // per refresh
    std::vector<double> rssMiB;  // after each refresh
    std::vector<int> entries;
    int failed = 0;
};

void printMinute(int minute, const Samples& s, std::size_t from)
{
    const std::vector<double> cpu(s.cpuMs.begin() + long(from), s.cpuMs.end());
    const std::vector<double> scan(s.scanMs.begin() + long(from), s.scanMs.end());
    std::printf("minute %2d: %3zu refreshes, %6d entries, CPU per refresh median %.0f ms "
                "(max %.0f), scan median %.0f ms, RSS %.1f MiB\n",
                minute, s.cpuMs.size() - from, s.entries.empty() ? 0 : s.entries.back(),
                percentile(cpu, 0.5), percentile(cpu, 1.0), percentile(scan, 0.5),
                s.rssMiB.empty() ? 0.0 : s.rssMiB.back());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    long seconds = 600;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string_view(argv[i]) == "--seconds")
            seconds = std::max(1L, std::atol(argv[i + 1]));
    }
    QGuiApplication app(argc, argv);
    setUpApplication(app);

    PortsController controller(std::make_unique<PortScanner>());
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadWindow(engine, &controller);
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "bench_soak: the window did not show\n");
        return 1;
    }
    window->resize(1360, 820);
    // The user is looking at it: the active window, which draws its animations.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window)) {
        std::fprintf(stderr, "bench_soak: the window did not become active\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return !controller.loading(); }, 60000)) {
        std::fprintf(stderr, "bench_soak: the first scan did not land\n");
        return 1;
    }
    QTest::qWait(1000);  // the first entrance

    Samples samples;
    const double rssStart = residentMiB();
    double cpuAtLast = processCpuMs();
    bool wasLoading = false;
    QObject::connect(&controller, &PortsController::changed, [&] {
        const bool landed = wasLoading && !controller.loading();
        wasLoading = controller.loading();
        if (!landed)
            return;
        const double cpu = processCpuMs();
        samples.cpuMs.push_back(cpu - cpuAtLast);
        cpuAtLast = cpu;
        samples.scanMs.push_back(double(controller.scanDurationMicros()) / 1e3);
        samples.rssMiB.push_back(residentMiB());
        samples.entries.push_back(controller.totalCount());
        if (controller.hasError())
            ++samples.failed;
    });
    controller.setAutoRefresh(2s);

    std::size_t minuteStart = 0;
    int minute = 0;
    QTimer minutes;
    minutes.setInterval(60s);
    QObject::connect(&minutes, &QTimer::timeout, [&] {
        printMinute(++minute, samples, minuteStart);
        minuteStart = samples.cpuMs.size();
    });
    minutes.start();
    QTest::qWait(int(seconds * 1000));
    minutes.stop();
    controller.setAutoRefresh(std::nullopt);

    const double rssEnd = residentMiB();
    double rssPeak = std::max(rssStart, rssEnd);
    for (double rss : samples.rssMiB)
        rssPeak = std::max(rssPeak, rss);
    const auto [fewest, most] = std::minmax_element(samples.entries.begin(), samples.entries.end());
    const bool any = !samples.entries.empty();
    std::printf("refreshes %zu\n", samples.cpuMs.size());
    std::printf("failed_refreshes %d\n", samples.failed);
    std::printf("entries_min_max %d %d\n", any ? *fewest : 0, any ? *most : 0);
    std::printf("cpu_per_refresh_ms_median_p95_max %.1f %.1f %.1f\n", percentile(samples.cpuMs, 0.5),
                percentile(samples.cpuMs, 0.95), percentile(samples.cpuMs, 1.0));
    std::printf("scan_ms_median_p95_max %.1f %.1f %.1f\n", percentile(samples.scanMs, 0.5),
                percentile(samples.scanMs, 0.95), percentile(samples.scanMs, 1.0));
    std::printf("rss_mib_start_peak_end %.1f %.1f %.1f\n", rssStart, rssPeak, rssEnd);
    std::printf("rss_mib_kernel_high_water %.1f\n", peakResidentMiB());
    std::fflush(stdout);
    std::_Exit(0);  // a scan may still run on its worker; nothing to keep
}
