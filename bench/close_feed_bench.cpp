// SPDX-License-Identifier: MIT
#include "close_feed_bench.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "close_burst.h"
#include "history/close_feed.h"
#include "history/history_database.h"
#include "history/history_writer.h"
#include "history/life_recorder.h"
#include "history/sqlite_statement.h"
#include "native/linux/close_notices.h"

namespace tavrel::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Between the listener and the feed: every batch is logged (what reached the
// feed, to count against the closes made) and then handed on unchanged.
struct Tap {
    // Both pointers stay null until tappedStart fills them, and tappedDeliver calls through them
    // unchecked.
    native::SocketCloseNoticesFn* deliver = nullptr;
    void* context = nullptr;
    test::NoticeLog log;
};
// File-wide because the start function's signature has no room for a pointer to it: the context
// argument there belongs to the feed.
Tap tap;

// Its own context is unused, as tappedStart registers it with null; the feed's context comes from
// the tap.
void tappedDeliver(void*, const native::SocketCloseNotice* notices, std::uint32_t count)
{
    native::ClosedSockets batch;
    batch.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        batch.push_back(native::closedSocketOf(notices[i]));
    tap.log.add(std::move(batch));
    tap.deliver(tap.context, notices, count);
}

// Stands in for the system's start function. The feed's callback is kept aside and tappedDeliver
// registered instead, while the queue bound, the handle and the result pass straight through.
std::uint32_t tappedStart(native::SocketCloseNoticesFn* deliver, void* context, std::uint32_t queueBound,
                          native::Handle* listener)
{
    // Stored before the listener starts, since a notice may arrive as soon as it runs.
    tap.deliver = deliver;
    tap.context = context;
    return native::linuxapi::StartSocketCloseNotices(&tappedDeliver, nullptr, queueBound, listener);
}

// Takes a copy, so sorting leaves the caller's order alone. The index is cut down, not rounded: of
// 4 values, 0.5 picks index 2, and 1.0 gives 4, held to the last index, 3.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// The recorder's time for the notices in hand-overs of `size`, on a file of
// its own: the transaction a writer runs for each hand-over.
void timeHandOvers(const native::ClosedSockets& notices, std::size_t size, const QString& path)
{
    // Both calls use the same path, so each size starts without the rows of the one before.
    QFile::remove(path);
    history::HistoryDatabase db(path);
    history::LifeRecorder recorder(db);
    std::vector<double> ms;
    // A size of 0 would never advance. The last hand-over may be short: 20000 notices by 8192 give
    // 8192, 8192 and 3616.
    for (std::size_t at = 0; at < notices.size(); at += size) {
        const native::ClosedSockets handOver(notices.begin() + std::ptrdiff_t(at),
                                             notices.begin() + std::ptrdiff_t(std::min(notices.size(), at + size)));
        // The clock starts after the slice is copied, so only the recorder's write is timed.
        const auto start = Clock::now();
        recorder.writeClosed(handOver);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    double total = 0;
    for (const double one : ms)
        total += one;
    std::printf("hand-overs of %-5zu %zu: median %.2f ms, p99 %.2f ms, max %.2f ms; %.2f us a notice\n", size,
                ms.size(), percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0),
                notices.empty() ? 0.0 : total * 1000 / double(notices.size()));
}

}  // namespace

// Returns 0 when every close was reported and written, 1 when listening could not start, 3 when
// something was lost or left unflushed.
int runCloseFeedBench(double rate, double seconds, const QString& path)
{
    // Rows of an earlier run would otherwise be counted among the lives below.
    QFile::remove(path);
    history::WriterSettings settings;
    settings.path = path;
    // On the heap so that it can be destroyed midway, before the file is opened for reading.
    auto writer = std::make_unique<history::HistoryWriter>(settings);
    native::CloseNoticeFunctions functions = native::systemCloseNoticeFunctions();
    functions.start = &tappedStart;
    history::CloseFeed feed(*writer, functions);
    if (feed.start() != native::CloseNotices::Start::listening) {
        std::fprintf(stderr, "no close notices here\n");
        return 1;
    }
    const auto burst = test::closeBurst(std::size_t(rate * seconds), rate);
    // Taken once the burst is over, so the catch-up time covers the wait for outstanding notices,
    // the feed's stop and the flush.
    const auto closed = Clock::now();
    const auto missing = tap.log.missing(burst.cookies, std::chrono::seconds(60));
    // Stopped before the flush, so the feed adds nothing behind it, and before the writer it was
    // built on is destroyed.
    feed.stop();
    const bool flushed = writer->flush(std::chrono::seconds(120));
    const double caughtUp = std::chrono::duration<double, std::milli>(Clock::now() - closed).count();
    // Copied out while the writer still exists; the report below needs it after the reset.
    const history::WriterStatus status = writer->status();
    writer.reset();

    std::printf("closes            %zu in %.2f s (%.0f a second)%s\n", burst.cookies.size(), burst.seconds,
                double(burst.cookies.size()) / burst.seconds,
                burst.complete ? "" : ", stopped early: a socket could not be made");
    std::printf("notices to feed   %zu in %zu batches\n", tap.log.count(), tap.log.batches());
    std::printf("never reported    %zu\n", missing.size());
    std::printf("lost (listener and writer's queue) %lld\n", (long long)status.lostCloseNotices);
    std::printf("hand-overs        %lld written, %lld dropped\n", (long long)status.writtenBatches,
                (long long)status.droppedBatches);
    {
        history::HistoryDatabase db(path, history::HistoryDatabase::Mode::readOnly);
        history::Statement count(db.handle(), "SELECT count(*) FROM lives WHERE close_seen = 1");
        count.step();
        // One a notice that names its endpoints: here the UDP sockets, the
        // accepting ends and the listener; the connecting ends, reset by
        // their own side, name none and no scan saw them.
        std::printf("lives in the file %lld closed by a notice\n", (long long)count.integer(0));
    }
    std::printf("history written   %.1f ms past the last close%s\n", caughtUp, flushed ? "" : " (not all)");

    const native::ClosedSockets notices = tap.log.all();
    // The average batch the listener delivered, in whole notices: 10000 in 300 batches gives 33.
    // The inner bound avoids dividing by zero, the outer one a size of 0.
    const std::size_t mean = std::max<std::size_t>(1, notices.size() / std::max<std::size_t>(1, tap.log.batches()));
    timeHandOvers(notices, mean, path + QStringLiteral(".replay"));
    timeHandOvers(notices, 8192, path + QStringLiteral(".replay"));
    QFile::remove(path + QStringLiteral(".replay"));
    const bool none = missing.empty() && status.lostCloseNotices == 0 && flushed;
    return none ? 0 : 3;
}

}  // namespace tavrel::bench
