// SPDX-License-Identifier: MIT
#pragma once

// The write side of the history, on the thread that owns the connection: one
// scan's changes become one transaction; the open lives' row ids are kept by
// socket identity, so a close finds its life without a search. Retention runs
// here too, a little at a time.

#include <QHash>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "history/history_batch.h"
#include "history/open_lives.h"
#include "history/recent_closes.h"
#include "history/socket_life.h"
#include "native/close_notices.h"
#include "query/socket_key.h"

namespace tavrel::history {

class HistoryDatabase;
class Statement;

// What the recorder knows beyond the file: handed to the recorder of a new
// connection to the same file.
struct RecorderMemory {
    OpenLives open;
    RecentCloses recent;
    std::deque<qint64> scanTimes;  // of the last batches written, oldest first
};

// The process a notice's own life names until a scan tells its owner.
QString processNotSeenName();

class LifeRecorder {
public:
    // The account of a Unix user number; absent when there is none.
    using UserNames = std::function<std::optional<QString>(quint32 uid)>;
    static UserNames systemUserNames();

    // `db` must outlive the recorder and be writable.
    explicit LifeRecorder(HistoryDatabase& db, UserNames userNames = systemUserNames());
    ~LifeRecorder();

    // Closes the lives a previous run left open, as ended with that program,
    // at the last time that run wrote. Done once, before the first batch.
    void closeLeftOpen();

    // Writes one batch in one transaction. With `resync`, the batch's whole
    // scan is compared with the lives held open instead of trusting its
    // changes: after batches were dropped, and for a run's first batch. On a
    // failure (a thrown SqliteError) nothing of the batch is kept, in the
    // file or in the recorder, and it can be given again.
    void write(const HistoryBatch& batch, bool resync);

    // Writes the kernel's notices of closed sockets in one transaction, each
    // at its own time: a notice closes the life of its socket (found by
    // cookie, or by endpoints where the tables give no cookie) with its final
    // counts, or becomes a life of its own when no scan saw the socket. The
    // scans and the notices race; what one has written, the other completes
    // rather than repeats (see RecentCloses). Fails as write() does.
    void writeClosed(const native::ClosedSockets& closed);

    // Closes every open life at `at` as seen `how`, in one transaction.
    void closeAll(qint64 at, CloseSeen how);

    // Deletes at most `rows` closed lives older than `maxAgeMs` before `now`
    // or, while the file takes more than `maxBytes`, the oldest closed ones;
    // gives some free pages back to the system. True when more is left to do.
    bool purgeStep(qint64 now, qint64 maxAgeMs, qint64 maxBytes, int rows);

    // Deletes every life, open ones too; the sockets still open are opened
    // again by the next batch (written with `resync`).
    void clearAll();

    qsizetype openLives() const { return m_open.size(); }
    RecorderMemory takeMemory();
    void adoptMemory(RecorderMemory memory);

private:
    struct Staged;
    qint64 insert(const PortEntry& entry, qint64 at);
    void close(qint64 id, const PortEntry* last, qint64 at, CloseSeen how);
    void closeByNotice(qint64 id, const native::ClosedSocket& notice);
    // An entry of the scan at `at` whose socket a notice already closed: its
    // life is completed instead of opened again. False when there is none.
    bool completeNoticed(const PortEntry& entry, qint64 at, Staged& staged);
    void writeNotice(const native::ClosedSocket& notice, Staged& staged);
    qint64 lastScanBefore(qint64 at) const;
    std::optional<QString> userName(quint32 uid);
    void apply(Staged& staged);

    HistoryDatabase& m_db;
    UserNames m_userNames;
    QHash<quint32, std::optional<QString>> m_users;
    std::unique_ptr<Statement> m_insert;
    std::unique_ptr<Statement> m_close;
    std::unique_ptr<Statement> m_closeLate;
    std::unique_ptr<Statement> m_owner;
    std::unique_ptr<Statement> m_lastWrite;
    OpenLives m_open;
    RecentCloses m_recent;
    std::deque<qint64> m_scanTimes;
};

// The last time a run wrote to the store (UTC ms), absent in a new file.
std::optional<qint64> lastWriteTime(HistoryDatabase& db);

}  // namespace tavrel::history
