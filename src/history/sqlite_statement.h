// SPDX-License-Identifier: MIT
#pragma once

// A thin owner of SQLite's C objects: one connection, its prepared statements
// with bound parameters (values never enter SQL text), and an error that keeps
// SQLite's result code, so callers can tell a full disk from a corrupt file.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrel::history {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), m_code(code) {}
    // The primary result code (SQLITE_FULL, SQLITE_CORRUPT, …).
    int code() const { return m_code & 0xff; }

private:
    int m_code;
};

// A text as the store keeps it: UTF-8, with a lone surrogate in the
// three-byte form UTF-8 would give it, so that it reads back as it was.
QByteArray storedText(QStringView text);
QString textOfStored(const char* bytes, qsizetype size);

// Throws a SqliteError for any result but SQLITE_OK, SQLITE_ROW and SQLITE_DONE.
void check(sqlite3* db, int result, const char* doing);

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as SQLite's do.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const QString& text);
    Statement& bind(int index, const std::optional<QString>& text);
    Statement& bind(int index, const std::optional<std::int64_t>& value);
    Statement& bindNull(int index);

    // True while a row is there to read.
    bool step();
    // Runs to the end, for statements that give no rows.
    void run();
    // Ready for the next binding and run; bindings stay until rebound.
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Runs SQL without parameters (schema, pragmas, transaction control).
void execute(sqlite3* db, const char* sql);
// Ends the open transaction, if one is open, and ignores any error: used
// after a failure, when SQLite may already have rolled back by itself.
void rollbackQuietly(sqlite3* db);
// The first column of the first row of a parameterless query (a pragma's value).
std::int64_t queryInteger(sqlite3* db, const char* sql);

}  // namespace tavrel::history
