// SPDX-License-Identifier: MIT
#include "history/life_recorder.h"

#include <QSet>

#include <sqlite3.h>

#include "history/history_database.h"
#include "history/sqlite_statement.h"

namespace tavrel::history {

namespace {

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
    void commit()
    {
        execute(m_db, "COMMIT");
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

std::int64_t asStored(quint64 value) { return std::int64_t(value); }

std::optional<std::int64_t> asStored(const std::optional<quint64>& value)
{
    if (!value)
        return std::nullopt;
    return std::int64_t(*value);
}

}  // namespace

std::optional<qint64> lastWriteTime(HistoryDatabase& db)
{
    Statement read(db.handle(), "SELECT value FROM facts WHERE name = 'lastWrite'");
    if (!read.step())
        return std::nullopt;
    return read.optionalInteger(0);
}

LifeRecorder::LifeRecorder(HistoryDatabase& db)
    : m_db(db)
    , m_insert(std::make_unique<Statement>(db.handle(), R"sql(
INSERT INTO lives (protocol, ipv6, local_address, local_port, remote_address, remote_port, opened_at,
                   state, pid, process_start, process_name, process_path, command_line, user_name,
                   services, socket_cookie)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16))sql"))
    , m_close(std::make_unique<Statement>(db.handle(), R"sql(
UPDATE lives SET closed_at = max(opened_at, ?2), close_seen = ?3, state = coalesce(?4, state),
                 bytes_received = ?5, bytes_sent = ?6
WHERE id = ?1 AND closed_at IS NULL)sql"))
    , m_lastWrite(std::make_unique<Statement>(
          db.handle(), "INSERT INTO facts (name, value) VALUES ('lastWrite', ?1) "
                       "ON CONFLICT (name) DO UPDATE SET value = max(value, excluded.value)"))
{
}

LifeRecorder::~LifeRecorder() = default;

qint64 LifeRecorder::insert(const PortEntry& entry, qint64 at)
{
    m_insert->bind(1, std::int64_t(entry.protocol == PortProtocol::udp))
        .bind(2, std::int64_t(entry.isIpV6))
        .bind(3, entry.localAddress)
        .bind(4, std::int64_t(entry.localPort))
        .bind(5, entry.remoteAddress)
        .bind(6, std::int64_t(entry.remotePort))
        .bind(7, at)
        .bind(8, std::int64_t(code(entry.state)))
        .bind(9, std::int64_t(entry.pid))
        .bind(10, asStored(entry.processStartTime))
        .bind(11, entry.processName)
        .bind(12, entry.processPath)
        .bind(13, entry.commandLine)
        .bind(14, entry.user)
        .bind(15, entry.services.join(QLatin1Char('\n')))
        .bind(16, asStored(entry.socketCookie));
    m_insert->run();
    return sqlite3_last_insert_rowid(m_db.handle());
}

void LifeRecorder::close(qint64 id, const PortEntry* last, qint64 at, CloseSeen how)
{
    m_close->bind(1, id).bind(2, at).bind(3, std::int64_t(how));
    if (last)
        m_close->bind(4, std::int64_t(code(last->state)));
    else
        m_close->bindNull(4);
    // The counts of the last scan that saw the socket: the bytes of its last
    // moments, after that scan, are not known.
    if (last && last->traffic.isCounted()) {
        m_close->bind(5, asStored(last->traffic.received)).bind(6, asStored(last->traffic.sent));
    } else {
        m_close->bindNull(5).bindNull(6);
    }
    m_close->run();
}

void LifeRecorder::closeLeftOpen()
{
    const qint64 at = lastWriteTime(m_db).value_or(0);
    Transaction transaction(m_db.handle());
    Statement closeAll(m_db.handle(), "UPDATE lives SET closed_at = max(opened_at, ?1), close_seen = ?2 "
                                      "WHERE closed_at IS NULL");
    closeAll.bind(1, at).bind(2, std::int64_t(CloseSeen::programEnded)).run();
    transaction.commit();
    m_open.clear();
}

void LifeRecorder::write(const HistoryBatch& batch, bool resync)
{
    // The map changes only once the transaction is committed.
    std::vector<std::pair<SocketKey, qint64>> closedIds;
    std::vector<std::pair<SocketKey, qint64>> openedIds;
    QSet<qint64> taken;
    // One open life of the key not closed yet in this batch.
    const auto openLifeOf = [&](const SocketKey& key) -> std::optional<qint64> {
        for (auto it = m_open.constFind(key); it != m_open.cend() && it.key() == key; ++it) {
            if (!taken.contains(it.value()))
                return it.value();
        }
        return std::nullopt;
    };

    Transaction transaction(m_db.handle());
    if (resync) {
        // Lives matched one to one with the scan's entries stay open; the
        // rest close, and entries without a life open one.
        QMultiHash<SocketKey, qint64> unmatched = m_open;
        for (const PortEntryPtr& entry : batch.current) {
            const SocketKey key = socketKey(*entry);
            const auto it = unmatched.constFind(key);
            if (it != unmatched.cend()) {
                unmatched.erase(it);
                continue;
            }
            openedIds.emplace_back(key, insert(*entry, batch.at));
        }
        for (auto it = unmatched.cbegin(); it != unmatched.cend(); ++it) {
            close(it.value(), nullptr, batch.at, CloseSeen::scan);
            closedIds.emplace_back(it.key(), it.value());
        }
    } else {
        for (const PortEntryPtr& entry : batch.closed) {
            const SocketKey key = socketKey(*entry);
            const std::optional<qint64> id = openLifeOf(key);
            if (!id)
                continue;  // opened before a clear, or never written
            taken.insert(*id);
            close(*id, entry.get(), batch.at, CloseSeen::scan);
            closedIds.emplace_back(key, *id);
        }
        for (const PortEntryPtr& entry : batch.opened)
            openedIds.emplace_back(socketKey(*entry), insert(*entry, batch.at));
    }
    m_lastWrite->bind(1, batch.at).run();
    transaction.commit();

    for (const auto& [key, id] : closedIds)
        m_open.remove(key, id);
    for (const auto& [key, id] : openedIds)
        m_open.insert(key, id);
}

void LifeRecorder::closeAll(qint64 at, CloseSeen how)
{
    Transaction transaction(m_db.handle());
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it)
        close(it.value(), nullptr, at, how);
    m_lastWrite->bind(1, at).run();
    transaction.commit();
    m_open.clear();
}

bool LifeRecorder::purgeStep(qint64 now, qint64 maxAgeMs, qint64 maxBytes, int rows)
{
    sqlite3* db = m_db.handle();
    qint64 deleted = 0;
    {
        Transaction transaction(db);
        // Through the index on opening time: a life that closed before the
        // cut also opened before it.
        Statement old(db, "DELETE FROM lives WHERE id IN (SELECT id FROM lives WHERE opened_at < ?1 "
                          "AND closed_at < ?1 ORDER BY opened_at, id LIMIT ?2)");
        old.bind(1, now - maxAgeMs).bind(2, rows).run();
        deleted = sqlite3_changes(db);
        if (deleted < rows && m_db.usedBytes() > maxBytes) {
            Statement oldest(db, "DELETE FROM lives WHERE id IN (SELECT id FROM lives WHERE closed_at "
                                 "IS NOT NULL ORDER BY opened_at, id LIMIT ?1)");
            oldest.bind(1, rows - deleted).run();
            deleted += sqlite3_changes(db);
        }
        transaction.commit();
    }
    if (deleted > 0)
        execute(db, "PRAGMA incremental_vacuum(512)");
    return deleted == rows;
}

void LifeRecorder::clearAll()
{
    Transaction transaction(m_db.handle());
    execute(m_db.handle(), "DELETE FROM lives");
    transaction.commit();
    m_open.clear();
    execute(m_db.handle(), "PRAGMA incremental_vacuum");
}

}  // namespace tavrel::history
