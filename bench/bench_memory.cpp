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
#include "native/port_names.h"
#include "services/port_scanner.h"
#include "state/ports_controller.h"

using namespace tavrel;

namespace {

// A busy machine of `count` sockets: a few hundred processes, most sockets TCP
// connections, some IPv6 and UDP; every process named, most with a path, some
// with services. Each scan churns one socket in fifty (a connection closes, a
// new one opens) and moves one in a hundred to another state, as a machine
// does between two refreshes.
class Population {
public:
    explicit Population(int count) : m_count(count) {}

    std::vector<native::RawSocketRow> rows()
    {
        ++m_scan;
        std::vector<native::RawSocketRow> rows;
        rows.reserve(std::size_t(m_count));
        for (int i = 0; i < m_count; ++i) {
            native::RawSocketRow row;
            row.isTcp = i % 10 != 0;
            row.isIpV6 = i % 4 == 0;
            row.localAddress = row.isIpV6 ? (i % 3 ? "::" : "fe80::1c2b:3aff:fe4d:5e6f%2")
                                          : (i % 3 ? "0.0.0.0" : "192.168.1.20");
            row.localPort = std::uint16_t(1024 + i % 50000);
            row.pid = std::uint32_t(100 + i % 300);
            if (row.isTcp) {
                // One connection in fifty is a different one each scan.
                const int generation = i % 50 == 3 ? m_scan : 0;
                const int peer = i * 7 + generation * 104729;
                row.remoteAddress = row.isIpV6 ? "2001:db8::" + std::to_string(peer % 65536)
                                               : "10." + std::to_string(peer / 65536 % 256) + "." +
                                                     std::to_string(peer / 256 % 256) + "." +
                                                     std::to_string(peer % 256);
                row.remotePort = std::uint16_t(30000 + peer % 30000);
                row.stateCode = i % 100 == 1 ? 5 + std::uint32_t(m_scan % 2) * 3 : (i % 7 ? 5 : 2);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    int m_count;
    int m_scan = 0;
};

NativeReads generatedReads(int count)
{
    auto population = std::make_shared<Population>(count);
    NativeReads reads;
    reads.readSocketTables = [population] { return native::SocketTables{population->rows(), {}}; };
    reads.readProcessList = [] {
        native::ProcessList list;
        for (std::uint32_t pid = 100; pid < 400; ++pid) {
            list.names[pid] = u"process-" + std::u16string(1, char16_t(u'a' + pid % 26)) + u".exe";
            list.parents[pid] = 1;
        }
        return list;
    };
    reads.readProcessFacts = [](std::int64_t pid) {
        native::ProcessFacts facts;
        facts.commandLine = u"/opt/vendor/bin/process --config /etc/vendor/" +
                            std::u16string(1, char16_t(u'a' + pid % 26)) + u".conf --workers 4";
        facts.user = u"service-account";
        facts.startTime = 133'000'000'000'000'000ULL + std::uint64_t(pid) * 10'000'000ULL;
        return facts;
    };
    reads.readProcessStartTime = [](std::int64_t pid) -> std::optional<std::uint64_t> {
        return 133'000'000'000'000'000ULL + std::uint64_t(pid) * 10'000'000ULL;
    };
    reads.readPortNames = []() -> const native::PortNames& { return native::systemPortNames(); };
    reads.readServicesByPid = [] {
        native::ServicesByPid services;
        for (std::uint32_t pid = 100; pid < 400; pid += 7)
            services[pid] = {u"Dnscache", u"RpcSs"};
        return services;
    };
    reads.readProcessPath = [](std::int64_t pid) -> std::optional<std::u16string> {
        if (pid % 3 == 0)
            return std::nullopt;
        return u"/opt/vendor/bin/process-" + std::u16string(1, char16_t(u'a' + pid % 26)) + u".exe";
    };
    reads.isElevated = [] { return false; };
    return reads;
}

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

    PortsController controller(std::make_unique<PortScanner>(generatedReads(entries)));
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
