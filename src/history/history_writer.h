// SPDX-License-Identifier: MIT
#pragma once

// The history's one writer: a thread of its own with its own connection. The
// scan's side hands it batches and never waits for the disk; batches queue
// here and are written one transaction each, oldest first.
//
// When the writer falls far behind (a disk that stalls, a file it cannot
// write), the queue keeps at most `maxQueuedBatches`: the oldest batch is
// dropped and counted, and the next batch written is compared whole with
// the lives held open. Lives that began and ended inside the dropped batches
// are lost; a life that ended in them closes at the time of the first batch
// written after them; nothing already written is lost.
//
// One writer writes a file at a time (a lease: a lock file beside it): a
// second writer, a window beside a recorder, waits with the history paused
// and takes over when the first ends; its first batch then opens whatever is
// still there. A full disk, a file or folder that cannot be written, or a
// file another program holds locked pause the history: the status says why, and the writer
// tries again by itself every `retryEvery` until it can write. A file that is
// not a sound database is moved aside (kept, renamed with the time) and a new
// one is started, with a notice.
//
// The kernel's notices of closed sockets (where the system gives them) are
// handed over too, queued among the batches in the order they came and
// written one transaction each hand-over; they are dropped, and resynced
// after, as batches are.

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "history/history_batch.h"
#include "history/life_recorder.h"
#include "history/writer_lease.h"
#include "native/close_notices.h"

namespace tavrel::history {

struct WriterSettings {
    QString path;                       // the history file
    int maxAgeDays = 30;                // lives closed longer ago are deleted
    qint64 maxBytes = 256LL << 20;      // above this the oldest closed lives go
    int maxQueuedBatches = 64;
    std::chrono::milliseconds retryEvery{3000};
    int purgeRowsPerStep = 2000;        // deleted between two batches at most
};

// Why a writer waits while another program writes the same file.
QString otherWriterReason();

struct WriterStatus {
    // Writing, or paused with `reason` set (in Russian, to show as it is).
    bool paused = false;
    QString reason;
    qint64 writtenBatches = 0;
    qint64 droppedBatches = 0;
    // Close notices the listener lost (those dropped here with their
    // hand-overs count among the dropped batches).
    qint64 lostCloseNotices = 0;
};

class HistoryWriter {
public:
    explicit HistoryWriter(WriterSettings settings);
    // Writes what is queued (as long as the store lets it), closes the lives
    // still open as ended with the program, and stops the thread.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Queues a batch; takes a lock for a moment, never waits for the disk.
    void submit(HistoryBatch batch);
    // Deletes every life (the window asks the user first); queued like a batch.
    void clearAll();
    // New limits for what is kept, applied from the next batch on.
    void setRetention(int maxAgeDays, qint64 maxBytes);
    // Queues the kernel's notices of closed sockets, after the batches and
    // notices handed over before them; never waits for the disk.
    void submitClosed(native::ClosedSockets closed);
    // What the close listener has lost since it started (`counted`, and
    // whether it lost some it could not count); a growth becomes a notice.
    void reportLostCloseNotices(quint64 counted, bool someUncounted);

    WriterStatus status() const;
    // Notices to show once (a file moved aside, a newer file opened read-only,
    // dropped batches); each is handed out once.
    QStringList takeNotices();

    // Waits until every batch queued so far is written, or the history is
    // paused, or `timeout` passes. True when all were written.
    bool flush(std::chrono::milliseconds timeout);

private:
    void run();
    bool writeOne(std::unique_lock<std::mutex>& lock);
    void dropOldestBeyondBound(std::vector<HistoryBatch>& dropped);
    void noteLostCloseNotices();
    void openStore();
    void handleFailure(int code, const std::string& what);
    void moveAsideCorrupt();

    WriterSettings m_settings;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // Numbered, so the writer knows whether the batch it wrote is still the
    // oldest or was dropped meanwhile.
    struct Queued {
        enum class Kind { batch, closed, clear };  // a "clear all" in its place among the batches
        quint64 number;
        HistoryBatch batch;
        Kind kind = Kind::batch;
        native::ClosedSockets closed;
    };
    std::deque<Queued> m_queue;
    quint64 m_submitted = 0;
    bool m_stopping = false;
    bool m_busy = false;
    bool m_resync = true;
    WriterStatus m_status;
    QStringList m_notices;
    quint64 m_listenerLost = 0;
    bool m_someUncounted = false;
    QString m_lostNotice;  // the one about lost close notices, while not taken yet

    // Owned by the thread. The open lives outlive a connection that is
    // opened again after a fault.
    struct Store;
    std::unique_ptr<Store> m_store;
    // Held while this writer writes the file.
    std::unique_ptr<WriterLease> m_lease;
    std::optional<RecorderMemory> m_memory;
    std::thread m_thread;
};

// The current time as the history keeps it: UTC ms since 1970.
qint64 historyNow();

}  // namespace tavrel::history
