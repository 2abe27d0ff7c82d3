// SPDX-License-Identifier: MIT
#include "history/sqlite_statement.h"

#include <sqlite3.h>

#include <cstring>

namespace tavrel::history {

namespace {

// Wraps SQLite statements so that a failed prepare, bind or step is thrown as SqliteError, and
// keeps lone surrogates intact in stored text. Strings are encoded by storedText() when bound and
// decoded by textOfStored() when read. A statement is prepared once, then bound and run as often
// as needed; run() resets it at the end, while a caller that steps through rows resets it itself
// before binding again.
bool hasSurrogate(QStringView text)
{
    for (QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

// Surrogates are not refused, which is what keeps them: U+DC80 goes out as ED B2 80.
void appendUnit(QByteArray& out, char32_t u)
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

}  // namespace

// Names read from the system may hold lone surrogates (a byte that was not
// valid UTF-8 kept as U+DC80 + the byte). UTF-8 proper has no form for them
// and Qt writes '?' instead; SQLite stores a text's bytes as given, so they
// are kept in the three-byte form UTF-8 would give a surrogate, and read back.
QByteArray storedText(QStringView text)
{
    if (!hasSurrogate(text))
        return text.toUtf8();
    QByteArray out;
    // Three bytes per unit is the most needed, as a pair takes four bytes for its two units.
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A proper pair is joined first, so that it gets the standard four bytes: D83D DE00 is
        // U+1F600, written F0 9F 98 80. Only a lone surrogate takes the three-byte form.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUnit(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else {
            appendUnit(out, unit);
        }
    }
    return out;
}

QString textOfStored(const char* bytes, qsizetype size)
{
    // 0xED leads the three-byte form of every surrogate.
    if (!std::memchr(bytes, 0xED, std::size_t(size)))
        return QString::fromUtf8(bytes, size);
    QString out;
    out.reserve(size);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = b[i];
        // A length of 0 marks a continuation byte (0x80 to 0xBF), which cannot start a character.
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        bool whole = length > 0 && i + length <= size;
        // The lead's payload bits come first and each following byte adds six: ED B2 80 goes 0xD,
        // 0x372, 0xDC80.
        char32_t u = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; whole && k < length; ++k) {
            whole = (b[i + k] & 0xC0) == 0x80;
            u = (u << 6) | (b[i + k] & 0x3F);
        }
        if (!whole) {
            out += QChar(QChar::ReplacementCharacter);
            // Only one byte is skipped, so a character that starts right after a broken one is
            // still read.
            ++i;
            continue;
        }
        if (u >= 0x10000) {
            out += QChar(QChar::highSurrogate(u));
            out += QChar(QChar::lowSurrogate(u));
        } else {
            out += QChar(char16_t(u));
        }
        i += length;
    }
    return out;
}

void check(sqlite3* db, int result, const char* doing)
{
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE)
        return;
    std::string what = doing;
    what += ": ";
    // The connection's message describes its latest failed call, so check() has to run before
    // another call on it.
    what += db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    throw SqliteError(result, what);
}

Statement::Statement(sqlite3* db, const char* sql) : m_db(db)
{
    // When this throws, the destructor does not run; nothing is left to free, as SQLite sets the
    // statement to null on error.
    check(db, sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr), "prepare");
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Statement& Statement::bind(int index, std::int64_t value)
{
    check(m_db, sqlite3_bind_int64(m_statement, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, const QString& text)
{
    const QByteArray utf8 = storedText(text);
    // SQLITE_TRANSIENT makes SQLite take its own copy, as `utf8` is gone when this returns.
    check(m_db, sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT),
          "bind");
    return *this;
}

Statement& Statement::bind(int index, const std::optional<QString>& text)
{
    return text ? bind(index, *text) : bindNull(index);
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement& Statement::bindNull(int index)
{
    check(m_db, sqlite3_bind_null(m_statement, index), "bind");
    return *this;
}

bool Statement::step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // The statement must be usable again after a failed step (a full disk
    // is retried with the same statements).
    sqlite3_reset(m_statement);
    // Throws with the code of the step itself, kept from before the reset.
    check(m_db, result, "step");
    return false;
}

void Statement::run()
{
    // Rows, if there are any, are passed over.
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    // The bound values stay after a reset, so a parameter not bound again keeps its last value.
    // The result is ignored because it repeats the error of the last step.
    sqlite3_reset(m_statement);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

QString Statement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The size is asked for after the text, since fetching the text may convert the value and
    // change its length.
    return textOfStored(bytes, sqlite3_column_bytes(m_statement, column));
}

std::optional<QString> Statement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

void execute(sqlite3* db, const char* sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

void rollbackQuietly(sqlite3* db)
{
    // Some errors make SQLite roll back by itself, and a second ROLLBACK would then fail. Errors
    // are not thrown, because this is called from a destructor.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::int64_t queryInteger(sqlite3* db, const char* sql)
{
    Statement statement(db, sql);
    // No row gives 0, the same as a stored 0.
    return statement.step() ? statement.integer(0) : 0;
}

}  // namespace tavrel::history
