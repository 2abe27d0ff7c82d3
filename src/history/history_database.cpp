// SPDX-License-Identifier: MIT
#include "history/history_database.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "history/history_schema.h"
#include "history/sqlite_statement.h"

namespace tavrel::history {

namespace {

// How long a statement waits for the other program's lock before it fails:
// the writer's transactions last milliseconds, a reader's page as long.
constexpr int busyTimeoutMs = 5000;

// Makes the file before SQLite does, readable and writable by its owner
// only whatever the umask says: the history names the user's programs and
// their command lines. SQLite gives its -wal and -shm files the same mode.
void createPrivateFile(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;  // there already, or not makeable: SQLite's open says why
    ::fchmod(fd, 0600);
    ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

}  // namespace

QString defaultHistoryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history.sqlite");
}

QString newerVersionNotice()
{
    return QStringLiteral("История записана более новой версией программы и открыта только для чтения");
}

HistoryDatabase::HistoryDatabase(const QString& path, Mode mode) : m_path(path)
{
    if (mode == Mode::readOnly) {
        m_readOnly = true;
        open(SQLITE_OPEN_READONLY);
        m_versionFound = schemaVersionOf(m_db);
        if (m_versionFound > schemaVersion)
            m_notice = newerVersionNotice();
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    createPrivateFile(path);
    open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    m_versionFound = schemaVersionOf(m_db);
    if (m_versionFound > schemaVersion) {
        // Its tables may mean what this program cannot know: read, never write.
        close();
        m_readOnly = true;
        m_notice = newerVersionNotice();
        open(SQLITE_OPEN_READONLY);
        return;
    }
    if (m_versionFound == 0 && queryInteger(m_db, "PRAGMA page_count") == 0) {
        // Only an empty file takes this: deleted lives give their pages back
        // to the system a few at a time, between batches.
        execute(m_db, "PRAGMA auto_vacuum = INCREMENTAL");
    }
    // WAL: a reader never blocks the writer nor the writer a reader.
    // synchronous=NORMAL in WAL keeps the file consistent through a crash or
    // a power cut; it may lose only the last transactions not yet synced,
    // that is the last batch or so.
    execute(m_db, "PRAGMA journal_mode = WAL");
    execute(m_db, "PRAGMA synchronous = NORMAL");
    // A scan's batch touches pages all over the indexes: with SQLite's
    // default 2 MiB page cache the writer would read most of them back from
    // the system for every batch.
    execute(m_db, "PRAGMA cache_size = -32768");
    migrate(m_db, schemaVersion);
}

HistoryDatabase::~HistoryDatabase()
{
    close();
}

void HistoryDatabase::open(int flags)
{
    // One connection per thread: SQLite's own locking of the connection is
    // not needed.
    const int result = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                       flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        const std::string what = "open " + m_path.toStdString() + ": "
                                 + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(result));
        close();
        throw SqliteError(result, what);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    try {
        // A file that is not a database fails here, not at the first write.
        queryInteger(m_db, "PRAGMA schema_version");
    } catch (...) {
        close();
        throw;
    }
}

void HistoryDatabase::close()
{
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

qint64 HistoryDatabase::usedBytes() const
{
    const qint64 pages = queryInteger(m_db, "PRAGMA page_count") - queryInteger(m_db, "PRAGMA freelist_count");
    return pages * queryInteger(m_db, "PRAGMA page_size");
}

}  // namespace tavrel::history
