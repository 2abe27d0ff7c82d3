// SPDX-License-Identifier: MIT
#include "history/history_writer.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#endif

#include "history/history_database.h"
#include "history/life_recorder.h"
#include "history/sqlite_statement.h"

namespace tavrel::history {

namespace {

constexpr qint64 dayMs = 24LL * 3600 * 1000;
// Notices one hand-over takes in at most: a bound on one transaction, and on
// what a queue of them holds while the history is paused.
constexpr std::size_t MaxNoticesPerHandOver = 8192;

QString pauseReason(int code)
{
    switch (code) {
    case SQLITE_FULL: return QStringLiteral("История приостановлена: диск заполнен");
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return QStringLiteral("История приостановлена: файл истории недоступен для записи");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("История приостановлена: файл истории занят другой программой");
    default: return QStringLiteral("История приостановлена: ошибка записи на диск");
    }
}

bool isCorrupt(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// A full disk and a lock held elsewhere leave the connection sound; after
// other faults it is opened again (a file that turned writable needs that).
bool keepsConnection(int code) { return code == SQLITE_FULL || code == SQLITE_BUSY || code == SQLITE_LOCKED; }

}  // namespace

qint64 historyNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

struct HistoryWriter::Store {
    explicit Store(const QString& path) : db(path), recorder(db) {}
    HistoryDatabase db;
    LifeRecorder recorder;
};

HistoryWriter::HistoryWriter(WriterSettings settings) : m_settings(std::move(settings))
{
    m_thread = std::thread([this] { run(); });
}

HistoryWriter::~HistoryWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HistoryWriter::submit(HistoryBatch batch)
{
    // A dropped batch may hold the last references to thousands of entries:
    // they are freed after the lock, which the writer waits for too.
    std::vector<HistoryBatch> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({++m_submitted, std::move(batch), Queued::Kind::batch, {}});
        dropOldestBeyondBound(dropped);
    }
    m_wake.notify_one();
}

void HistoryWriter::submitClosed(native::ClosedSockets closed)
{
    if (closed.empty())
        return;
    std::vector<HistoryBatch> dropped;
    {
        std::lock_guard lock(m_mutex);
        // The listener hands over each burst it read, often a few notices: a
        // hand-over still waiting behind others takes the next ones in, so
        // that a stream of closes is written in few transactions and fills
        // the queue no faster than the scans do. The one being written (the
        // oldest, while busy) is left as it is.
        Queued* last = m_queue.empty() ? nullptr : &m_queue.back();
        const bool beingWritten = m_busy && m_queue.size() == 1;
        if (last && last->kind == Queued::Kind::closed && !beingWritten
            && last->closed.size() + closed.size() <= MaxNoticesPerHandOver) {
            last->closed.insert(last->closed.end(), std::make_move_iterator(closed.begin()),
                                std::make_move_iterator(closed.end()));
        } else {
            m_queue.push_back({++m_submitted, {}, Queued::Kind::closed, std::move(closed)});
            dropOldestBeyondBound(dropped);
        }
    }
    m_wake.notify_one();
}

void HistoryWriter::reportLostCloseNotices(quint64 counted, bool someUncounted)
{
    std::lock_guard lock(m_mutex);
    if (counted <= m_listenerLost && (!someUncounted || m_someUncounted))
        return;
    m_listenerLost = std::max(m_listenerLost, counted);
    m_someUncounted = m_someUncounted || someUncounted;
    noteLostCloseNotices();
}

// Under the lock. One notice tells the losses so far: a newer count replaces
// the one not shown yet rather than queueing another.
void HistoryWriter::noteLostCloseNotices()
{
    const quint64 lost = m_listenerLost;
    m_status.lostCloseNotices = qint64(lost);
    if (!m_lostNotice.isEmpty())
        m_notices.removeOne(m_lostNotice);
    m_lostNotice = (m_someUncounted ? QStringLiteral("Пропущены уведомления о закрытии сокетов: не менее %1. ")
                                    : QStringLiteral("Пропущены уведомления о закрытии сокетов: %1. "))
                       .arg(lost)
                   + QStringLiteral("Соединения, открытые и закрытые между проверками, могли не попасть в историю");
    m_notices.append(m_lostNotice);
}

// Under the lock: while the queue is longer than allowed, drops its oldest
// batch or hand-over of notices (a clear is never dropped), and resyncs
// after. A dropped hand-over is as a dropped batch: the lives it would have
// closed close at the resync, those that began and ended in it are lost.
void HistoryWriter::dropOldestBeyondBound(std::vector<HistoryBatch>& dropped)
{
    while (m_queue.size() > std::size_t(std::max(1, m_settings.maxQueuedBatches))) {
        const auto oldest = std::find_if(m_queue.begin(), m_queue.end(),
                                         [](const Queued& q) { return q.kind != Queued::Kind::clear; });
        dropped.push_back(std::move(oldest->batch));
        m_queue.erase(oldest);
        ++m_status.droppedBatches;
        m_resync = true;
    }
}

void HistoryWriter::clearAll()
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({++m_submitted, {}, Queued::Kind::clear, {}});
    }
    m_wake.notify_one();
}

WriterStatus HistoryWriter::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

QStringList HistoryWriter::takeNotices()
{
    std::lock_guard lock(m_mutex);
    m_lostNotice.clear();
    return std::exchange(m_notices, {});
}

bool HistoryWriter::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_idle.wait_for(lock, timeout, [this] {
        return (m_queue.empty() && !m_busy) || m_status.paused;
    });
    return m_queue.empty() && !m_busy;
}

void HistoryWriter::setRetention(int maxAgeDays, qint64 maxBytes)
{
    const std::lock_guard lock(m_mutex);
    m_settings.maxAgeDays = maxAgeDays;
    m_settings.maxBytes = maxBytes;
}

void HistoryWriter::run()
{
#ifdef Q_OS_LINUX
    // A batch policy for this thread: waking it to write does not preempt
    // the thread that handed the batch over (the event loop), which would
    // otherwise wait for a core on a busy machine.
    sched_param batchPolicy{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batchPolicy);
#endif
    std::unique_lock lock(m_mutex);
    for (;;) {
        const bool work = !m_queue.empty();
        if (!work) {
            m_idle.notify_all();
            if (m_stopping)
                break;
            m_wake.wait(lock);
            continue;
        }
        if (writeOne(lock))
            continue;
        m_idle.notify_all();
        if (m_stopping)
            break;  // the store refuses: what is queued cannot be kept
        m_wake.wait_for(lock, m_settings.retryEvery, [this] { return m_stopping; });
    }
    lock.unlock();
    // The program ends with these sockets still open: their lives end with it.
    if (m_store) {
        try {
            m_store->recorder.closeAll(historyNow(), CloseSeen::programEnded);
        } catch (const SqliteError&) {
            // Left open in the file: the next run closes them at the last write.
        }
    }
}

// Writes the oldest batch, or clears; false when the store refused and the
// history is paused.
bool HistoryWriter::writeOne(std::unique_lock<std::mutex>& lock)
{
    const Queued::Kind kind = m_queue.front().kind;
    const bool clear = kind == Queued::Kind::clear;
    const bool hasBatch = kind == Queued::Kind::batch;
    // Copies share the entries: the queue may drop its own while this writes.
    HistoryBatch batch = hasBatch ? m_queue.front().batch : HistoryBatch{};
    // Notices are copied: a hand-over behind this one may take in more while
    // this one is written, never this one.
    native::ClosedSockets closed = kind == Queued::Kind::closed ? m_queue.front().closed : native::ClosedSockets{};
    const quint64 number = m_queue.front().number;
    // Retention counts from the scan's time (or the notices'): the store's own clock.
    qint64 now = hasBatch ? batch.at : historyNow();
    if (!closed.empty())
        now = std::max_element(closed.cbegin(), closed.cend(), [](const auto& a, const auto& b) {
                  return a.readUtcMs < b.readUtcMs;
              })->readUtcMs;
    // Only a scan's batch can resync: notices tell of some sockets, not all.
    const bool resync = hasBatch && m_resync;
    const qint64 maxAgeMs = qint64(m_settings.maxAgeDays) * dayMs;
    const qint64 maxBytes = m_settings.maxBytes;
    if (hasBatch)
        m_resync = false;
    m_busy = true;
    lock.unlock();

    int failure = SQLITE_OK;
    std::string failureText;
    try {
        if (!m_store)
            openStore();
        if (clear)
            m_store->recorder.clearAll();
        if (hasBatch)
            m_store->recorder.write(batch, resync);
        if (!closed.empty())
            m_store->recorder.writeClosed(closed);
    } catch (const SqliteError& e) {
        failure = e.code();
        failureText = e.what();
    }
    if (failure == SQLITE_OK && m_store) {
        try {
            m_store->recorder.purgeStep(now, maxAgeMs, maxBytes, m_settings.purgeRowsPerStep);
        } catch (const SqliteError& e) {
            // A purge that cannot run now runs after a later batch; only a
            // damaged file needs more.
            if (isCorrupt(e.code()))
                failure = e.code();
        }
    }

    batch = {};  // freed before the lock, which the caller's side takes too
    closed = {};
    lock.lock();
    m_busy = false;
    if (failure != SQLITE_OK) {
        m_resync = m_resync || resync;
        handleFailure(failure, failureText);
        return isCorrupt(failure) && !m_status.paused;  // a fresh file is tried at once
    }
    if (clear)
        m_resync = true;  // the next batch opens the sockets still there
    HistoryBatch written;
    if (!m_queue.empty() && m_queue.front().number == number) {
        written = std::move(m_queue.front().batch);
        m_queue.pop_front();
    }
    ++m_status.writtenBatches;
    m_status.paused = false;
    m_status.reason.clear();
    lock.unlock();
    written = {};
    lock.lock();
    return true;
}

// On the writer's thread, without the lock: opens the file, and on the
// run's first open closes the lives a previous run left open.
void HistoryWriter::openStore()
{
    if (!m_lease) {
        // Only a lease another writer holds stops us here; one that cannot
        // be made (a folder turned read-only) lets the store tell what is wrong.
        WriterLease::Refusal refusal = WriterLease::Refusal::none;
        m_lease = WriterLease::take(m_settings.path, &refusal);
        if (refusal == WriterLease::Refusal::heldElsewhere)
            throw SqliteError(SQLITE_BUSY, otherWriterReason().toStdString());
    }
    auto store = std::make_unique<Store>(m_settings.path);
    if (store->db.isReadOnly()) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_notices.contains(store->db.notice()))
                m_notices.append(store->db.notice());
        }
        throw SqliteError(SQLITE_READONLY, store->db.notice().toStdString());
    }
    if (m_memory)
        store->recorder.adoptMemory(std::move(*m_memory));
    else
        store->recorder.closeLeftOpen();
    m_memory.reset();
    m_store = std::move(store);
}

// Under the lock.
void HistoryWriter::handleFailure(int code, const std::string& what)
{
    if (isCorrupt(code)) {
        m_store.reset();
        m_memory.reset();
        moveAsideCorrupt();
        m_resync = true;
        return;
    }
    if (m_store && !keepsConnection(code)) {
        m_memory = m_store->recorder.takeMemory();
        m_store.reset();
    }
    m_status.paused = true;
    const QString newer = newerVersionNotice();
    const QString otherWriter = otherWriterReason();
    if (what == newer.toStdString())
        m_status.reason = newer;
    else if (what == otherWriter.toStdString())
        m_status.reason = otherWriter;
    else
        m_status.reason = pauseReason(code);
}

// Under the lock; the connection is closed. The damaged file is kept for
// whoever wants to look into it, beside the new one.
QString otherWriterReason()
{
    return QStringLiteral("История записывается другой программой");
}

void HistoryWriter::moveAsideCorrupt()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString& path = m_settings.path;
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, aside)) {
        m_status.paused = true;
        m_status.reason = QStringLiteral("История приостановлена: файл истории повреждён");
        return;
    }
    // The log belongs to the damaged file; the shared-memory index is made anew.
    QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    m_notices.append(QStringLiteral("Файл истории был повреждён: он сохранён как %1, начата новая история")
                         .arg(aside));
}

}  // namespace tavrel::history
