// SPDX-License-Identifier: MIT
#include "record_command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <thread>

#include <QSettings>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <pthread.h>
#endif

#include "history/close_feed.h"
#include "history/history_batch.h"
#include "history/history_writer.h"
#include "history/retention.h"
#include "query/scan_update.h"
#include "services/port_scanner.h"

namespace tavrel::scan_tool {

namespace {

void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

#ifdef Q_OS_UNIX
// The end signals, blocked before any thread starts, so every thread
// inherits the mask and the signals wait for sigtimedwait: no handler runs
// in the middle of a write.
class EndSignals {
public:
    EndSignals()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGTERM);
        sigaddset(&m_set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
    }
    // Waits out the interval, or until SIGTERM or SIGINT arrives; true for a signal.
    bool arriveWithin(std::chrono::milliseconds wait) const
    {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        timespec timeout{};
        timeout.tv_sec = time_t(seconds.count());
        timeout.tv_nsec = long(std::chrono::nanoseconds(wait - seconds).count());
        for (;;) {
            const int got = ::sigtimedwait(&m_set, nullptr, &timeout);
            if (got == SIGTERM || got == SIGINT)
                return true;
            if (got < 0 && errno == EINTR)
                continue;  // another signal; the rest of the wait need not be exact
            return false;
        }
    }

private:
    sigset_t m_set;
};
#else
volatile std::sig_atomic_t endRequested = 0;

// Elsewhere the C library's handlers only set a flag, looked at every 100 ms.
class EndSignals {
public:
    EndSignals()
    {
        std::signal(SIGTERM, [](int) { endRequested = 1; });
        std::signal(SIGINT, [](int) { endRequested = 1; });
    }
    bool arriveWithin(std::chrono::milliseconds wait) const
    {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!endRequested && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return endRequested != 0;
    }
};
#endif

}  // namespace

int runRecord(const RecordOptions& options)
{
    const EndSignals endSignals;  // before the writer's thread starts

    history::WriterSettings settings;
    settings.path = options.database;
    // The limits the user chose in the window.
    const history::Retention retention = history::readRetention(QSettings());
    settings.maxAgeDays = retention.maxAgeDays;
    settings.maxBytes = retention.maxBytes();
    auto writer = std::make_unique<history::HistoryWriter>(settings);
    // The sockets that open and close between two scans, from the kernel's notices.
    history::CloseFeed closes(*writer);
    if (closes.start() == native::CloseNotices::Start::failed)
        say(QStringLiteral("Уведомления о закрытии сокетов недоступны: соединения, открытые и закрытые "
                           "между проверками, не попадут в историю"));
    std::shared_ptr<const ScanIndex> previous;
    QString shownReason;
    qint64 shownDropped = 0;
    do {
        const qint64 at = history::historyNow();
        try {
            // With the connections' byte counts: a life keeps them when it closes.
            ScanUpdate update = updateScan(collect(NativeReads::system(), ScanRequest{.traffic = true}).entries,
                                           previous, ViewQuery{});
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
    } while (!endSignals.arriveWithin(options.interval));
    // The last notices go to the writer, which then writes what is queued
    // and closes the lives still open.
    closes.stop();
    for (const QString& notice : writer->takeNotices())
        say(notice);
    writer.reset();
    return 0;
}

}  // namespace tavrel::scan_tool
