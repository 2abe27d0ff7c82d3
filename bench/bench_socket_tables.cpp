// SPDX-License-Identifier: MIT
// In-process cost of the socket tables over a loopback population of the given
// size (held by socket_population): the four Linux table exports through the
// two-call protocol, readSocketTables on top of them, without and with the
// connections' byte counts, and the owner walk alone on one thread and on two.
//
// `bench_socket_tables --scan [--traffic]` reads the tables once instead and
// prints their row count, for whole-process timing (bench/compare_with_ss.sh).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "native/linux/iphlpapi.h"
#include "native/linux/socket_owners.h"
#include "native/win32_ports.h"

extern char** environ;

namespace {

using namespace tavrel::native;

// socket_population as a child process, from start until destruction.
class Population {
public:
    explicit Population(long count)
        : m_ready(std::filesystem::temp_directory_path() /
                  ("tavrel-bench-ready-" + std::to_string(::getpid())))
    {
        std::filesystem::remove(m_ready);
        std::string countText = std::to_string(count);
        std::string readyText = m_ready.string();
        std::vector<char*> argv = {const_cast<char*>(TAVREL_SOCKET_POPULATION),
                                   const_cast<char*>("--count"), countText.data(),
                                   const_cast<char*>("--ready-file"), readyText.data(),
                                   const_cast<char*>("--timeout"), const_cast<char*>("300"), nullptr};
        // Its "ready" line would land in the middle of the benchmark's table.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = -1;
            return;
        }
        for (int i = 0; i < 1200 && !std::filesystem::exists(m_ready); ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Population()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::filesystem::remove(m_ready);
    }
    bool ready() const { return m_pid > 0 && std::filesystem::exists(m_ready); }

private:
    std::filesystem::path m_ready;
    pid_t m_pid = -1;
};

std::size_t fetchAll()
{
    std::size_t bytes = 0;
    const struct {
        GetExtendedTableFn* function;
        std::uint32_t family;
        std::int32_t tableClass;
    } tables[] = {
        {linuxapi::GetExtendedTcpTable, AfInet, TcpTableOwnerPidAll},
        {linuxapi::GetExtendedTcpTable, AfInet6, TcpTableOwnerPidAll},
        {linuxapi::GetExtendedUdpTable, AfInet, UdpTableOwnerPid},
        {linuxapi::GetExtendedUdpTable, AfInet6, UdpTableOwnerPid},
    };
    std::vector<std::uint8_t> buffer;
    for (const auto& t : tables) {
        std::uint32_t size = 0;
        if (t.function(nullptr, &size, 0, t.family, t.tableClass, 0) != ErrorInsufficientBuffer)
            continue;
        buffer.resize(size);
        if (t.function(buffer.data(), &size, 0, t.family, t.tableClass, 0) == NoError)
            bytes += size;
    }
    return bytes;
}

void BM_LinuxTableExports(benchmark::State& state)
{
    const Population population(state.range(0));
    if (!population.ready()) {
        state.SkipWithError("socket_population did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchAll());
}

// range(1): 1 to ask for the byte counts.
void BM_ReadSocketTables(benchmark::State& state)
{
    const Population population(state.range(0));
    if (!population.ready()) {
        state.SkipWithError("socket_population did not start");
        return;
    }
    const TableReadOptions options{.traffic = state.range(1) != 0};
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = readSocketTables(options).rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_OwnerWalk(benchmark::State& state)
{
    const Population population(state.range(0));
    if (!population.ready()) {
        state.SkipWithError("socket_population did not start");
        return;
    }
    const auto threads = static_cast<unsigned>(state.range(1));
    std::size_t owners = 0;
    for (auto _ : state) {
        owners = linuxapi::SocketOwners::scan("/proc", threads).size();
        benchmark::DoNotOptimize(owners);
    }
    state.counters["sockets"] = static_cast<double>(owners);
}

BENCHMARK(BM_LinuxTableExports)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSocketTables)
    ->ArgsProduct({{10000, 40000}, {0, 1}})
    ->ArgNames({"sockets", "traffic"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OwnerWalk)
    ->ArgsProduct({{10000, 40000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One read of the tables of the machine as it is; the number of rows, and of
// rows with counts, on stdout.
int scanOnce(bool traffic)
{
    const SocketTables tables = readSocketTables({.traffic = traffic});
    std::size_t counted = 0;
    for (const RawSocketRow& row : tables.rows)
        counted += row.traffic == TrafficStatus::counted;
    std::printf("%zu rows, %zu counted\n", tables.rows.size(), counted);
    return tables.nothingRead() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--scan")
        return scanOnce(argc >= 3 && std::string(argv[2]) == "--traffic");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
