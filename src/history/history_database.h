// SPDX-License-Identifier: MIT
#pragma once

// The history's file: one SQLite connection, opened for the thread that uses
// it. A new file is made readable by its owner only. The file is in WAL mode
// with a busy timeout, so that a recorder writing and a window reading at the
// same time never see "database is locked". Opening brings an older file up to
// this program's schema; a file written by a newer program is opened read-only.

#include <QString>

struct sqlite3;

namespace tavrel::history {

// Where the history lives unless a path is given: the user's data location.
QString defaultHistoryPath();

// What the user is told of a file that a newer program version wrote.
QString newerVersionNotice();

class HistoryDatabase {
public:
    enum class Mode { readWrite, readOnly };
    // The schema this program writes.
    static constexpr int schemaVersion = 1;

    // Throws SqliteError when the file cannot be opened or read (a corrupt
    // file, a folder that is not there or not writable).
    explicit HistoryDatabase(const QString& path, Mode mode = Mode::readWrite);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }
    // True when opened read-only, asked for or because a newer program wrote it.
    bool isReadOnly() const { return m_readOnly; }
    // Something to show the user about this file; empty when nothing.
    const QString& notice() const { return m_notice; }
    // The schema version the file had when it was opened.
    int versionFound() const { return m_versionFound; }

    // The file's size in bytes less its free pages: what its lives take.
    qint64 usedBytes() const;

private:
    void open(int flags);
    void close();

    sqlite3* m_db = nullptr;
    QString m_path;
    bool m_readOnly = false;
    QString m_notice;
    int m_versionFound = 0;
};

}  // namespace tavrel::history
