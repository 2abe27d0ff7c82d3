// SPDX-License-Identifier: MIT
#pragma once

// The history's tables, version by version. The file's PRAGMA user_version
// names the schema it holds; each step brings a file one version further, in
// the same transaction that records the new version, so a file is never left
// between two versions.

struct sqlite3;

namespace tavrel::history {

// The version a file's user_version names.
int schemaVersionOf(sqlite3* db);
// Runs every step from the file's version up to `target`. Throws SqliteError.
void migrate(sqlite3* db, int target);

}  // namespace tavrel::history
