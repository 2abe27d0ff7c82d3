// SPDX-License-Identifier: MIT
// What the event loop spends on 100,000 entries: storing a fresh scan (with a
// search and each sort column), one filter-and-sort pass with a search text
// (every keystroke in the search field), and a re-sort by each column. The
// budget is one 60 Hz frame, 16 ms of CPU; the CPU column is the event loop's
// thread alone, so the work of the scan's worker is not in it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPromise>
#include <QTimer>

#include "fake_scanner.h"
#include "services/scanner.h"
#include "state/ports_controller.h"

using namespace tavrel;

namespace {

constexpr int entryCount = 100'000;

// A busy server: a few hundred processes, most sockets TCP connections of a
// handful of them, IPv6 and UDP mixed in, paths and services on some.
PortEntryList population(int entryCount = entryCount, quint32 seed = 12345)
{
    static const QString names[] = {
        QStringLiteral("svchost.exe"), QStringLiteral("nginx"), QStringLiteral("postgres"),
        QStringLiteral("Браузер.exe"), QStringLiteral("java"), QStringLiteral("dotnet.exe")};
    static const TcpState states[] = {TcpState::established, TcpState::established,
                                      TcpState::timeWait, TcpState::listen, TcpState::closeWait};
    // A server has few local addresses and many remote ends.
    static const QString localV4[] = {QStringLiteral("0.0.0.0"), QStringLiteral("127.0.0.1"),
                                      QStringLiteral("10.0.12.7"), QStringLiteral("192.168.1.20")};
    static const QString localV6[] = {QStringLiteral("::"), QStringLiteral("::1"),
                                      QStringLiteral("fe80::1c2b:3aff:fe4d:5e6f%2")};
    PortEntryList entries;
    entries.reserve(entryCount);
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int i = 0; i < entryCount; ++i) {
        const quint32 pid = 100 + next() % 400;
        const QString& name = names[pid % 6];
        const bool v6 = next() % 4 == 0;
        test::EntryBuilder b = next() % 10 == 0 ? test::udpEntry(0) : test::tcpEntry(0).tcp(states[next() % 5]);
        b.v6(v6)
            .local(v6 ? localV6[next() % 3] : localV4[next() % 4], quint16(next()))
            .remote(v6 ? QStringLiteral("2001:db8::%1").arg(next() % 65536, 0, 16)
                       : QStringLiteral("192.168.%1.%2").arg(next() % 256).arg(next() % 256),
                    quint16(next()))
            .pid(pid)
            .process(name, pid % 3 ? std::optional(QStringLiteral("C:\\Program Files\\App\\") + name)
                                   : std::nullopt);
        if (pid % 6 == 0)
            b.services({QStringLiteral("RpcSs"), QStringLiteral("Dnscache")});
        entries.append(b.build());
    }
    return entries;
}

// A scanner whose scans the benchmark completes, keeping nothing of a scan
// once it is handed over, as the real scanner keeps nothing.
class HandFedScanner final : public Scanner {
public:
    std::shared_ptr<QPromise<ScanResult>> pending;

    QFuture<ScanResult> scan(const ScanRequest&) override
    {
        pending = std::make_shared<QPromise<ScanResult>>();
        pending->start();
        return pending->future();
    }
    QFuture<TerminateOutcome> killProcess(qint64, std::optional<quint64>) override
    {
        return QtFuture::makeReadyFuture(TerminateOutcome::refused);
    }
    QFuture<CloseOutcome> closeConnection(const PortEntryPtr&) override
    {
        return QtFuture::makeReadyFuture(CloseOutcome::notSupported);
    }
    // Made-up sockets ask for no rights.
    bool isElevated() override { return false; }
};

struct Loaded {
    std::unique_ptr<PortsController> controller;
    HandFedScanner* scanner = nullptr;

    explicit Loaded(PortEntryList entries = population())
    {
        auto owned = std::make_unique<HandFedScanner>();
        scanner = owned.get();
        controller = std::make_unique<PortsController>(std::move(owned));
        deliver(std::move(entries));
    }

    void deliver(PortEntryList entries)
    {
        ScanResult result;
        result.entries = std::move(entries);
        auto promise = std::move(scanner->pending);
        promise->addResult(std::move(result));
        promise->finish();
        promise.reset();
        // Waits in the event loop's own blocking wait, so the CPU time counted
        // is the loop's work on the scan and not a polling wait for the worker.
        QEventLoop wait;
        const auto stored = QObject::connect(controller.get(), &PortsController::changed, &wait, [&] {
            if (!controller->loading())
                wait.quit();
        });
        QTimer::singleShot(60000, &wait, [] { qFatal("the scan never arrived"); });
        if (controller->loading())
            wait.exec();
        QObject::disconnect(stored);
    }
};

void searchPasses(benchmark::State& state, QString first, QString second)
{
    Loaded loaded;
    bool flip = false;
    qsizetype visible = 0;
    for (auto _ : state) {
        loaded.controller->setQuery((flip = !flip) ? first : second);
        visible += loaded.controller->visibleCount();
    }
    state.counters["visible"] = double(visible) / double(state.iterations());
}

// A click on a column header: each pass is the first under its order since
// the scan was stored (a fresh scan, made and stored off the clock, before
// each), so it sorts the whole scan.
void sortPasses(benchmark::State& state, SortColumn column)
{
    Loaded loaded;
    quint32 seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.controller->refresh();
        loaded.deliver(population(entryCount, ++seed));
        state.ResumeTiming();
        loaded.controller->sortBy(column);  // flips the direction when it is the current column
    }
}

// What a finished scan costs the event loop: storing it and its visible list,
// with the search and sort given. Each scan is a different population from the
// one before, so no socket is the same and every entry is new: the most a
// refresh can change. With `changeQuery` the search text changes while the
// scan runs, so the list made on the worker is stale and the loop must make
// its own.
void storeScan(benchmark::State& state, QString query, SortColumn column, bool changeQuery)
{
    const int count = int(state.range(0));
    Loaded loaded(population(count, 1));
    loaded.controller->setQuery(query);
    if (column != loaded.controller->sortColumn())
        loaded.controller->sortBy(column);
    quint32 seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        PortEntryList fresh = population(count, ++seed);
        loaded.controller->refresh();
        if (changeQuery)
            loaded.controller->setQuery(seed % 2 ? query : query.left(query.size() - 1));
        state.ResumeTiming();
        loaded.deliver(std::move(fresh));
    }
}

}  // namespace

BENCHMARK_CAPTURE(storeScan, plain, QString(), SortColumn::localPort, false)
    ->Arg(40'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeScan, search_protocol, QStringLiteral("svchost"), SortColumn::protocol, false)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeScan, search_localPort, QStringLiteral("svchost"), SortColumn::localPort, false)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeScan, search_localAddress, QStringLiteral("svchost"), SortColumn::localAddress, false)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeScan, search_remote, QStringLiteral("svchost"), SortColumn::remote, false)
    ->Arg(40'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeScan, search_state, QStringLiteral("svchost"), SortColumn::state, false)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeScan, search_pid, QStringLiteral("svchost"), SortColumn::pid, false)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeScan, search_process, QStringLiteral("svchost"), SortColumn::process, false)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeScan, search_changed_during_scan_remote, QStringLiteral("svchost"),
                  SortColumn::remote, true)
    ->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPasses, selective, QStringLiteral("svchost"), QStringLiteral("nginx"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPasses, matches_all, QStringLiteral("."), QStringLiteral(":"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchPasses, cyrillic, QStringLiteral("браузер"), QStringLiteral("БРАУЗ"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sortPasses, protocol, SortColumn::protocol)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(sortPasses, localPort, SortColumn::localPort)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(sortPasses, localAddress, SortColumn::localAddress)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(sortPasses, remote, SortColumn::remote)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(sortPasses, state, SortColumn::state)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(sortPasses, pid, SortColumn::pid)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(sortPasses, process, SortColumn::process)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
