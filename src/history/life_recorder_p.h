// SPDX-License-Identifier: MIT
#pragma once

// What the recorder's two files (the scans' batches, the kernel's notices)
// share and no one else needs.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "history/life_recorder.h"
#include "history/sqlite_statement.h"

namespace tavrel::history {

// A transaction that rolls back unless committed, so that a throw anywhere
// in a batch leaves the file as it was.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db) { execute(db, "BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        if (!m_done)
            rollbackQuietly(m_db);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        execute(m_db, "COMMIT");
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

inline std::int64_t asStored(quint64 value) { return std::int64_t(value); }

inline std::optional<std::int64_t> asStored(const std::optional<quint64>& value)
{
    if (!value)
        return std::nullopt;
    return std::int64_t(*value);
}

// A batch's changes to the recorder's memory, applied once its transaction
// is committed, so a batch that fails leaves the memory as it was.
struct LifeRecorder::Staged {
    struct Opened {
        qint64 id;
        SocketKey key;
        EndpointKey endpoints;
        quint64 cookie;
    };
    std::optional<qint64> scanAt;
    std::vector<qint64> closed;
    std::vector<Opened> opened;
    std::vector<RecentClose> remembered;
    // Kept closes this batch completed, with their new content.
    std::vector<std::pair<RecentClose*, RecentClose>> completed;
};

}  // namespace tavrel::history
