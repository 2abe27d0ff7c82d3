// SPDX-License-Identifier: MIT
// The join of one scan (collect) over 40,000 socket rows from fixed native
// reads, without port names and with the system's services file: what naming
// the ports of every row adds to a scan.
#include <benchmark/benchmark.h>

#include <string>

#include "native/port_names.h"
#include "services/port_scanner.h"

using namespace tavrel;

namespace {

// A busy server: a few hundred processes, connections to well-known and
// ephemeral ports, listeners, UDP.
std::vector<native::RawSocketRow> rows(int count)
{
    static const std::uint16_t wellKnown[] = {22, 25, 53, 80, 110, 143, 443, 993, 5432, 8080};
    std::vector<native::RawSocketRow> result;
    result.reserve(std::size_t(count));
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int i = 0; i < count; ++i) {
        native::RawSocketRow row;
        row.isTcp = next() % 10 != 0;
        row.localAddress = "10.0.12." + std::to_string(next() % 4);
        row.localPort = std::uint16_t(next() % 3 ? 32768 + next() % 28000 : wellKnown[next() % 10]);
        if (row.isTcp) {
            row.remoteAddress = "192.168." + std::to_string(next() % 256) + '.' + std::to_string(next() % 256);
            row.remotePort = wellKnown[next() % 10];
            row.stateCode = next() % 8 ? 5 : 2;
        }
        row.pid = 100 + next() % 400;
        result.push_back(std::move(row));
    }
    return result;
}

void joinRows(benchmark::State& state, bool named)
{
    const std::vector<native::RawSocketRow> table = rows(int(state.range(0)));
    const native::PortNames none;
    const native::PortNames& names = named ? native::systemPortNames() : none;
    NativeReads reads;
    reads.readSocketTables = [&table](const native::TableReadOptions&) { return native::SocketTables{table, {}}; };
    reads.readProcessList = [] { return native::ProcessList{}; };
    reads.readProcessFacts = [](std::int64_t) { return native::ProcessFacts{}; };
    reads.readProcessStartTime = [](std::int64_t) { return std::optional<std::uint64_t>(); };
    reads.readServicesByPid = [] { return native::ServicesByPid{}; };
    reads.readProcessPath = [](std::int64_t) { return std::optional<std::u16string>(u"/usr/bin/server"); };
    reads.isElevated = [] { return false; };
    reads.readPortNames = [&names]() -> const native::PortNames& { return names; };
    for (auto _ : state)
        benchmark::DoNotOptimize(collect(reads));
}

}  // namespace

BENCHMARK_CAPTURE(joinRows, without_names, false)->Arg(40'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(joinRows, with_names, true)->Arg(40'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
