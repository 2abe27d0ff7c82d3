// SPDX-License-Identifier: MIT
// Resident memory of the program's real window over refreshes: the real
// scanner (its join, on its workers) over a generated socket population of a
// given size, the real controller, the real table drawing it. Prints the
// resident set after each report point; bench/memory.sh runs it at several
// sizes, each in a process of its own, and works out the cost per entry.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench_memory --entries 10000 --refreshes 100

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app_setup.h"
#include "generated_population.h"
#include "services/port_scanner.h"
#include "state/ports_controller.h"

using namespace tavrel;

namespace {

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    setUpApplication(app);
    QCommandLineParser options;
    options.addOption({QStringLiteral("entries"), QStringLiteral("Sockets of the population."),
                       QStringLiteral("n"), QStringLiteral("10000")});
    options.addOption({QStringLiteral("refreshes"), QStringLiteral("Refreshes after the first scan."),
                       QStringLiteral("n"), QStringLiteral("10")});
    options.process(app);
    const int entries = options.value(QStringLiteral("entries")).toInt();
    const int refreshes = options.value(QStringLiteral("refreshes")).toInt();

    PortsController controller(std::make_unique<PortScanner>(bench::generatedReads({entries, 50, 100})));
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadWindow(engine, &controller);
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "bench_memory: the window did not show\n");
        return 1;
    }
    window->resize(1360, 820);

    const auto settle = [&] {
        // The scan stored, its frame drawn, and the entrance animations over.
        if (!QTest::qWaitFor([&] { return !controller.loading(); }, 120000)) {
            std::fprintf(stderr, "bench_memory: a scan did not land\n");
            std::_Exit(1);
        }
        QTest::qWait(500);
    };
    settle();
    std::printf("entries %d\n", controller.totalCount());
    std::printf("refresh 0 rss_kib %ld\n", residentKiB());
    for (int i = 1; i <= refreshes; ++i) {
        controller.refresh();
        settle();
        if (i == 10 || i % 25 == 0 || i == refreshes)
            std::printf("refresh %d rss_kib %ld\n", i, residentKiB());
        std::fflush(stdout);
    }
    std::_Exit(0);
}
