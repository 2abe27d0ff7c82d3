// SPDX-License-Identifier: MIT
#include "record_command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <pthread.h>
#include <exception>
#include <memory>

#include "history/history_batch.h"
#include "history/history_writer.h"
#include "query/scan_update.h"
#include "services/port_scanner.h"

namespace tavrel::scan_tool {

namespace {

void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Waits out the interval, or until SIGTERM or SIGINT arrives; true for a signal.
bool signalledWithin(const sigset_t& endSignals, std::chrono::milliseconds wait)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    timespec timeout{};
    timeout.tv_sec = time_t(seconds.count());
    timeout.tv_nsec = long(std::chrono::nanoseconds(wait - seconds).count());
    for (;;) {
        const int got = ::sigtimedwait(&endSignals, nullptr, &timeout);
        if (got == SIGTERM || got == SIGINT)
            return true;
        if (got < 0 && errno == EINTR)
            continue;  // another signal; the rest of the wait is not worth keeping exact
        return false;
    }
}

}  // namespace

int runRecord(const RecordOptions& options)
{
    // Blocked before any thread starts, so every thread inherits the mask and
    // the endSignals wait here for sigtimedwait: no handler runs inside a write.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    history::WriterSettings settings;
    settings.path = options.database;
    auto writer = std::make_unique<history::HistoryWriter>(settings);
    std::shared_ptr<const ScanIndex> previous;
    QString shownReason;
    qint64 shownDropped = 0;
    do {
        const qint64 at = history::historyNow();
        try {
            ScanUpdate update = updateScan(collect().entries, previous, ViewQuery{});
            writer->submit(history::batchOf(update.changes, update.index->entries(), at));
            previous = std::move(update.index);
        } catch (const std::exception& e) {
            // One failed scan is not the end of recording: the next one may read.
            std::fprintf(stderr, "%s\n", e.what());
        }
        for (const QString& notice : writer->takeNotices())
            say(notice);
        const history::WriterStatus status = writer->status();
        if (status.reason != shownReason) {
            shownReason = status.reason;
            say(status.paused ? status.reason : QStringLiteral("История снова записывается"));
        }
        if (status.droppedBatches != shownDropped) {
            shownDropped = status.droppedBatches;
            say(QStringLiteral("Пропущено изменений, не записанных вовремя: %1").arg(shownDropped));
        }
    } while (!signalledWithin(endSignals, options.interval));
    // Writes what is queued and closes the lives still open.
    writer.reset();
    return 0;
}

}  // namespace tavrel::scan_tool
