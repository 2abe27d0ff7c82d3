// SPDX-License-Identifier: MIT
#pragma once

// The write side of the history, on the thread that owns the connection: one
// scan's changes become one transaction; the open lives' row ids are kept by
// socket identity, so a close finds its life without a search. Retention runs
// here too, a little at a time.

#include <QMultiHash>

#include <memory>
#include <utility>
#include <vector>

#include "history/history_batch.h"
#include "history/socket_life.h"
#include "query/socket_key.h"

namespace tavrel::history {

class HistoryDatabase;
class Statement;

class LifeRecorder {
public:
    // `db` must outlive the recorder and be writable.
    explicit LifeRecorder(HistoryDatabase& db);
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
    // The open lives' row ids by socket, to hand to the recorder of a new
    // connection to the same file.
    using OpenLives = QMultiHash<SocketKey, qint64>;
    OpenLives takeOpenLives() { return std::exchange(m_open, {}); }
    void adoptOpenLives(OpenLives open) { m_open = std::move(open); }

private:
    qint64 insert(const PortEntry& entry, qint64 at);
    void close(qint64 id, const PortEntry* last, qint64 at, CloseSeen how);

    HistoryDatabase& m_db;
    std::unique_ptr<Statement> m_insert;
    std::unique_ptr<Statement> m_close;
    std::unique_ptr<Statement> m_lastWrite;
    QMultiHash<SocketKey, qint64> m_open;
};

// The last time a run wrote to the store (UTC ms), absent in a new file.
std::optional<qint64> lastWriteTime(HistoryDatabase& db);

}  // namespace tavrel::history
