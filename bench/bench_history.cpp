// SPDX-License-Identifier: MIT
// The history's costs on a real file (in $TMPDIR):
// - HandOver: what the scan's side pays to hand the writer one scan's changes
//   at 40,000 sockets with 10 % churn (4,000 opened, 4,000 closed);
// - WriteBatch: the writer's transaction for such a batch, with the
//   retention step that follows it;
// - QueryPort: the first page (100 lives) for one port over 1,000,000 lives,
//   for a port seen 1 in 30,000 lives and for a port of every tenth life;
// - the file's size per million lives, as the counter FileBytesPerMillion.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <memory>

#include "history/history_batch.h"
#include "history/history_database.h"
#include "history/history_query.h"
#include "history/history_writer.h"
#include "history/life_recorder.h"
#include "history/sqlite_statement.h"

using namespace tavrel;
using namespace tavrel::history;

namespace {

constexpr int sockets = 40000;
constexpr int churn = sockets / 10;

// Socket `n` of a busy server: a few hundred processes with long paths and
// command lines, connections to well-known ports, some listeners.
PortEntryPtr socketNumber(quint32 n)
{
    static const quint16 wellKnown[] = {22, 25, 53, 80, 110, 143, 443, 993, 5432, 8080};
    auto e = std::make_shared<PortEntry>();
    e->protocol = n % 10 ? PortProtocol::tcp : PortProtocol::udp;
    e->localAddress = QStringLiteral("10.0.12.%1").arg(n % 4);
    e->localPort = quint16(32768 + n % 28000);
    if (e->protocol == PortProtocol::tcp) {
        e->remoteAddress = QStringLiteral("192.168.%1.%2").arg((n / 7) % 256).arg(n % 256);
        e->remotePort = wellKnown[n % 10];
        e->state = TcpState::established;
    }
    e->pid = 100 + (n * 7919) % 400;
    e->processName = QStringLiteral("server-%1").arg(e->pid);
    e->processPath = QStringLiteral("/usr/lib/server/bin/server-%1").arg(e->pid);
    e->commandLine = QStringLiteral("/usr/lib/server/bin/server-%1 --config /etc/server/%1.conf --workers 8").arg(e->pid);
    e->user = QStringLiteral("service");
    e->processStartTime = 133000000000000000ULL + e->pid;
    e->socketCookie = n + 1;
    return e;
}

PortEntryList range(quint32 first, int count)
{
    PortEntryList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append(socketNumber(first + quint32(i)));
    return entries;
}

// Scan `g` of a machine whose sockets churn by a tenth a scan: sockets
// g * churn .. g * churn + sockets.
struct Generation {
    PortEntryList current, opened, closed;
};

Generation generation(int g, const PortEntryList& previous)
{
    Generation next;
    next.closed = previous.mid(0, churn);
    next.opened = range(quint32(sockets + g * churn), churn);
    next.current = previous.mid(churn) + next.opened;
    return next;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

HistoryBatch batchOf(qint64 at, const Generation& g)
{
    return HistoryBatch{at, g.opened, g.closed, g.current};
}

void HandOver(benchmark::State& state)
{
    QTemporaryDir dir;
    WriterSettings settings;
    settings.path = dir.filePath(QStringLiteral("history.sqlite"));
    HistoryWriter writer(settings);
    Generation g{range(0, sockets), range(0, sockets), {}};
    writer.submit(batchOf(1, g));
    writer.flush(std::chrono::minutes(1));
    int n = 1;
    double longest = 0;
    double cpu = 0;
    for (auto _ : state) {
        g = generation(n, g.current);
        const Generation handed = g;  // the scan keeps its own lists
        // Wall time by the caller's own clock: the writer starts on the batch
        // at once, and on a busy machine the caller may wait for a core
        // meanwhile; that wait is counted. The caller's CPU apart from it.
        const double cpuBefore = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        writer.submit(batchOf(++n, handed));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += threadCpuSeconds() - cpuBefore;
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        writer.flush(std::chrono::minutes(1));
    }
    state.counters["LongestMs"] = longest * 1000;
    state.counters["CallerCpuUs"] = cpu * 1e6 / double(state.iterations());
}

void WriteBatch(benchmark::State& state)
{
    QTemporaryDir dir;
    HistoryDatabase db(dir.filePath(QStringLiteral("history.sqlite")));
    LifeRecorder recorder(db);
    Generation g{range(0, sockets), range(0, sockets), {}};
    recorder.write(batchOf(1, g), true);
    int n = 1;
    for (auto _ : state) {
        state.PauseTiming();
        g = generation(n, g.current);
        state.ResumeTiming();
        recorder.write(batchOf(++n, g), false);
        recorder.purgeStep(n, 30LL * 24 * 3600 * 1000, 256LL << 20, 2000);
    }
}

// One million lives, made once per run: 40,000 sockets, then 240 scans that
// each close 4,000 of them and open 4,000 new ones.
class MillionLives {
public:
    MillionLives() : m_path(m_dir.filePath(QStringLiteral("history.sqlite")))
    {
        HistoryDatabase db(m_path);
        LifeRecorder recorder(db);
        Generation g{range(0, sockets), range(0, sockets), {}};
        recorder.write(batchOf(1, g), true);
        for (int n = 1; n <= 240; ++n) {
            g = generation(n, g.current);
            recorder.write(batchOf(1000 * n, g), false);
        }
        m_lives = queryInteger(db.handle(), "SELECT count(*) FROM lives");
        execute(db.handle(), "PRAGMA wal_checkpoint(TRUNCATE)");
        m_bytes = QFileInfo(m_path).size();
    }
    const QString& path() const { return m_path; }
    qint64 bytes() const { return m_bytes; }
    qint64 lives() const { return m_lives; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    qint64 m_lives = 0;
    qint64 m_bytes = 0;
};

MillionLives& million()
{
    static MillionLives lives;
    return lives;
}

void QueryPort(benchmark::State& state)
{
    HistoryDatabase db(million().path(), HistoryDatabase::Mode::readOnly);
    HistoryFilter filter;
    filter.port = quint16(state.range(0));
    std::size_t found = 0;
    for (auto _ : state) {
        const HistoryPage page = queryHistory(db, filter, 100);
        found = page.lives.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["PageLives"] = double(found);
    state.counters["Lives"] = double(million().lives());
    state.counters["FileBytesPerMillion"] = double(million().bytes()) * 1e6 / double(million().lives());
}

}  // namespace

BENCHMARK(HandOver)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(WriteBatch)->Unit(benchmark::kMillisecond)->Iterations(30);
// 33000: a local port of about one life in 28,000; 443: the remote port of every tenth.
BENCHMARK(QueryPort)->Arg(33000)->Arg(443)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
