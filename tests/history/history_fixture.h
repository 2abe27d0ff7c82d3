// SPDX-License-Identifier: MIT
#pragma once

// A history file in a temporary folder of the test's own, and plain reads of
// it through SQLite itself, apart from the code under test.

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "history/history_batch.h"

namespace tavrel::test {

class HistoryFile {
public:
    HistoryFile() : m_path(m_dir.filePath(QStringLiteral("history.sqlite"))) {}
    const QString& path() const { return m_path; }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The first column of every row of `sql`, as text (NULL as "NULL"), read by
// a connection of its own.
inline std::vector<std::string> column(const QString& path, const char* sql)
{
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return values;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        values.emplace_back(text ? text : "NULL");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

inline std::string single(const QString& path, const char* sql)
{
    const std::vector<std::string> values = column(path, sql);
    return values.empty() ? std::string("<none>") : values.front();
}

inline history::HistoryBatch batchAt(qint64 at, PortEntryList opened, PortEntryList closed,
                                     PortEntryList current)
{
    history::HistoryBatch batch;
    batch.at = at;
    batch.opened = std::move(opened);
    batch.closed = std::move(closed);
    batch.current = std::move(current);
    return batch;
}

}  // namespace tavrel::test
