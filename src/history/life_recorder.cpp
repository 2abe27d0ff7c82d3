// SPDX-License-Identifier: MIT
#include "history/life_recorder.h"

#include <QSet>

#include <sqlite3.h>

#include "history/history_database.h"
#include "history/life_recorder_p.h"
#include "history/sqlite_statement.h"
#include "native/win32_ports.h"

namespace tavrel::history {


// The value is the one write() and closeAll() store along with their changes. In a file where
// neither has run there is no such row, hence the absent result.
std::optional<qint64> lastWriteTime(HistoryDatabase& db)
{
    Statement read(db.handle(), "SELECT value FROM facts WHERE name = 'lastWrite'");
    if (!read.step())
        return std::nullopt;
    return read.optionalInteger(0);
}

QString processNotSeenName()
{
    return QStringLiteral("процесс не застан");
}

LifeRecorder::UserNames LifeRecorder::systemUserNames()
{
    return [](quint32 uid) -> std::optional<QString> {
        const std::optional<std::u16string> name = native::readUnixUserName(uid);
        if (!name)
            return std::nullopt;
        return QString::fromStdU16String(*name);
    };
}

// The statements are prepared once and reused for every batch. Closing times never precede the
// opening: a life opened at 1000 and closed at 900 is stored as closed at 1000. m_close touches
// only open lives. m_closeLate touches only closed ones, can move the time earlier but not later,
// and keeps stored byte counts where it is given null. The last write time only grows, even if the
// clock steps back.
LifeRecorder::LifeRecorder(HistoryDatabase& db, UserNames userNames)
    : m_db(db)
    , m_userNames(std::move(userNames))
    , m_insert(std::make_unique<Statement>(db.handle(), R"sql(
INSERT INTO lives (protocol, ipv6, local_address, local_port, remote_address, remote_port, opened_at,
                   state, pid, process_start, process_name, process_path, command_line, user_name,
                   services, socket_cookie)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16))sql"))
    , m_close(std::make_unique<Statement>(db.handle(), R"sql(
UPDATE lives SET closed_at = max(opened_at, ?2), close_seen = ?3, state = coalesce(?4, state),
                 bytes_received = ?5, bytes_sent = ?6
WHERE id = ?1 AND closed_at IS NULL)sql"))
    , m_closeLate(std::make_unique<Statement>(db.handle(), R"sql(
UPDATE lives SET closed_at = max(opened_at, min(closed_at, ?2)), close_seen = ?3,
                 bytes_received = coalesce(?4, bytes_received), bytes_sent = coalesce(?5, bytes_sent)
WHERE id = ?1 AND closed_at IS NOT NULL)sql"))
    , m_owner(std::make_unique<Statement>(db.handle(), R"sql(
UPDATE lives SET pid = ?2, process_start = ?3, process_name = ?4, process_path = ?5, command_line = ?6,
                 user_name = coalesce(?7, user_name), services = ?8
WHERE id = ?1)sql"))
    , m_lastWrite(std::make_unique<Statement>(
          db.handle(), "INSERT INTO facts (name, value) VALUES ('lastWrite', ?1) "
                       "ON CONFLICT (name) DO UPDATE SET value = max(value, excluded.value)"))
{
}

// Defined here because the header only declares Statement, and unique_ptr needs the complete type
// to delete it.
LifeRecorder::~LifeRecorder() = default;

qint64 LifeRecorder::insert(const PortEntry& entry, qint64 at)
{
    // The protocol column holds 1 for UDP and 0 for TCP. Service names are stored as one text,
    // joined by line breaks.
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
    // This is the connection's latest insert, so no other insert may come between the run above
    // and this call.
    return sqlite3_last_insert_rowid(m_db.handle());
}

// A null `last` means no entry of the closing socket is at hand, as in a resync or closeAll(). The
// null state then keeps the stored one through coalesce.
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
        // Null says the counts are unknown; a 0 would claim that nothing was transferred.
        m_close->bindNull(5).bindNull(6);
    }
    m_close->run();
}

void LifeRecorder::closeLeftOpen()
{
    // Read before this run writes a batch, which would replace the previous run's time. The
    // fallback 0 is raised to each life's opening time by the max() below, so such lives get zero
    // length.
    const qint64 at = lastWriteTime(m_db).value_or(0);
    Transaction transaction(m_db.handle());
    Statement closeAll(m_db.handle(), "UPDATE lives SET closed_at = max(opened_at, ?1), close_seen = ?2 "
                                      "WHERE closed_at IS NULL");
    // Works on the table rather than on m_open, since a new recorder does not hold the lives an
    // earlier run left behind.
    closeAll.bind(1, at).bind(2, std::int64_t(CloseSeen::programEnded)).run();
    transaction.commit();
    m_open.clear();
    m_recent.clear();
}

void LifeRecorder::write(const HistoryBatch& batch, bool resync)
{
    // The recorder's memory changes only once the transaction is committed.
    Staged staged;
    staged.scanAt = batch.at;
    // m_open does not change until apply(), so the ids already closed are tracked here. If lives 7
    // and 8 share a key and the batch closes that key twice, the second entry must get the other
    // life.
    QSet<qint64> taken;
    // One open life of the key not closed yet in this batch; a socket with a
    // cookie is the life of that cookie, never another with the same key.
    const auto openLifeOf = [&](const PortEntry& entry, const SocketKey& key) -> std::optional<qint64> {
        if (entry.socketCookie) {
            for (const qint64 id : m_open.withCookie(entry.socketCookie)) {
                const SocketKey* lifeKey = m_open.keyOf(id);
                if (!taken.contains(id) && lifeKey && *lifeKey == key)
                    return id;
            }
            return std::nullopt;
        }
        // QMultiHash keeps equal keys next to each other, so the walk can stop at the first
        // different key.
        const auto& byKey = m_open.byKey();
        for (auto it = byKey.constFind(key); it != byKey.cend() && it.key() == key; ++it) {
            if (!taken.contains(it.value()))
                return it.value();
        }
        return std::nullopt;
    };
    const auto open = [&](const PortEntryPtr& entry, const SocketKey& key) {
        // When a notice has already closed this socket, inserting would add a second life for it,
        // and one that is left open.
        if (completeNoticed(*entry, batch.at, staged))
            return;
        staged.opened.push_back({insert(*entry, batch.at), key, endpointKey(*entry), entry->socketCookie});
    };
    // Besides closing the row, this stages a memory of the close, so a kernel notice arriving
    // later can find the life and complete it.
    const auto closeByScan = [&](qint64 id, const SocketKey& key, const PortEntry* last) {
        close(id, last, batch.at, CloseSeen::scan);
        staged.closed.push_back(id);
        RecentClose remembered;
        remembered.lifeId = id;
        remembered.at = batch.at;
        remembered.how = CloseSeen::scan;
        if (last) {
            // A socket with a cookie is remembered by the cookie; endpoints serve only when the
            // cookie is 0.
            remembered.cookie = last->socketCookie;
            remembered.byEndpoints = last->socketCookie == 0;
            remembered.endpoints = endpointKey(*last);
        } else {
            // A resync closes by key alone; a notice still finds the life by
            // its endpoints, pid aside.
            remembered.byEndpoints = true;
            remembered.endpoints = endpointKey(key.protocol, key.isIpV6, key.localAddress, key.localPort,
                                               key.remoteAddress, key.remotePort);
        }
        staged.remembered.push_back(std::move(remembered));
    };

    Transaction transaction(m_db.handle());
    if (resync) {
        // Lives matched one to one with the scan's entries stay open; the
        // rest close, and entries without a life open one.
        QMultiHash<SocketKey, qint64> unmatched = m_open.byKey();
        for (const PortEntryPtr& entry : batch.current) {
            const SocketKey key = socketKey(*entry);
            const auto it = unmatched.constFind(key);
            if (it != unmatched.cend()) {
                // Removes one life, not all with the key. With two lives and one scan entry for a
                // key, one life stays open and the other is closed below; with one life and two
                // entries, the second entry opens a new life.
                unmatched.erase(it);
                continue;
            }
            open(entry, key);
        }
        for (auto it = unmatched.cbegin(); it != unmatched.cend(); ++it)
            closeByScan(it.value(), it.key(), nullptr);
    } else {
        for (const PortEntryPtr& entry : batch.closed) {
            const SocketKey key = socketKey(*entry);
            // None: a notice closed it first, or it opened before a clear.
            const std::optional<qint64> id = openLifeOf(*entry, key);
            if (!id)
                continue;
            taken.insert(*id);
            closeByScan(*id, key, entry.get());
        }
        for (const PortEntryPtr& entry : batch.opened)
            open(entry, socketKey(*entry));
    }
    // Stored in the same transaction as the lives, so the time closeLeftOpen() later reads belongs
    // to a batch that was really committed.
    m_lastWrite->bind(1, batch.at).run();
    transaction.commit();
    apply(staged);
}

void LifeRecorder::closeAll(qint64 at, CloseSeen how)
{
    Transaction transaction(m_db.handle());
    // Only lives held in memory are closed. The reference stays valid through the loop because
    // close() changes the row alone; m_open is cleared after the commit, so a failure leaves it
    // intact.
    const auto& open = m_open.byKey();
    for (auto it = open.cbegin(); it != open.cend(); ++it)
        close(it.value(), nullptr, at, how);
    m_lastWrite->bind(1, at).run();
    transaction.commit();
    m_open.clear();
    m_recent.clear();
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
        // The two deletions share one budget. With 2000 rows allowed and 500 too old, at most 1500
        // more go for size. Open lives are never picked.
        if (deleted < rows && m_db.usedBytes() > maxBytes) {
            Statement oldest(db, "DELETE FROM lives WHERE id IN (SELECT id FROM lives WHERE closed_at "
                                 "IS NOT NULL ORDER BY opened_at, id LIMIT ?1)");
            oldest.bind(1, rows - deleted).run();
            deleted += sqlite3_changes(db);
        }
        transaction.commit();
    }
    // Runs after the inner block has ended the transaction. It returns at most 512 free pages per
    // step, which keeps each step short.
    if (deleted > 0)
        execute(db, "PRAGMA incremental_vacuum(512)");
    // A full budget suggests more is waiting. If exactly that many rows were left, one further
    // step finds nothing and returns false.
    return deleted == rows;
}

void LifeRecorder::clearAll()
{
    Transaction transaction(m_db.handle());
    execute(m_db.handle(), "DELETE FROM lives");
    transaction.commit();
    // Both memories hold ids of rows that are now gone; a later close or notice must not look for
    // them.
    m_open.clear();
    m_recent.clear();
    // Without a page count this releases every free page at once, unlike the small portions of
    // purgeStep().
    execute(m_db.handle(), "PRAGMA incremental_vacuum");
}

}  // namespace tavrel::history
