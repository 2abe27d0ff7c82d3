// SPDX-License-Identifier: MIT
#include "history/history_schema.h"

#include <array>
#include <string>

#include "history/sqlite_statement.h"

namespace tavrel::history {

namespace {

// Version 0 is an empty file: the tables of the first version.
void createLives(sqlite3* db)
{
    // Runs inside migrate's transaction, so a failure partway leaves none of these tables behind.
    // A file already at version 1 does not run this text again: a later change to the tables needs
    // a step of its own.
    execute(db, R"sql(
CREATE TABLE lives (
    id INTEGER PRIMARY KEY,
    protocol INTEGER NOT NULL,          -- 0 TCP, 1 UDP
    ipv6 INTEGER NOT NULL,
    local_address TEXT NOT NULL,
    local_port INTEGER NOT NULL,
    remote_address TEXT NOT NULL,
    remote_port INTEGER NOT NULL,
    opened_at INTEGER NOT NULL,         -- UTC ms since 1970
    closed_at INTEGER,                  -- NULL while open
    close_seen INTEGER,                 -- 0 scan, 1 kernel notice, 2 program ended
    state INTEGER NOT NULL,             -- MIB_TCP_STATE number, 0 for none
    pid INTEGER NOT NULL,
    process_start INTEGER,              -- FILETIME ticks
    process_name TEXT NOT NULL,
    process_path TEXT,
    command_line TEXT,
    user_name TEXT,
    services TEXT NOT NULL,             -- names joined by line feeds
    bytes_received INTEGER,
    bytes_sent INTEGER,
    socket_cookie INTEGER NOT NULL
);
-- Each ends in the page order, so a filtered page is read in order.
CREATE INDEX lives_local_port ON lives (local_port, opened_at, id);
CREATE INDEX lives_remote_port ON lives (remote_port, opened_at, id);
CREATE INDEX lives_local_address ON lives (local_address);
CREATE INDEX lives_remote_address ON lives (remote_address);
CREATE INDEX lives_process ON lives (pid, process_start);
CREATE INDEX lives_process_name ON lives (process_name);
CREATE INDEX lives_opened ON lives (opened_at, id);
-- The few open lives, found at start without reading the others.
CREATE INDEX lives_open ON lives (closed_at) WHERE closed_at IS NULL;
CREATE TABLE facts (name TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;
)sql");
}

// Step i brings a file from version i to version i + 1.
using Step = void (*)(sqlite3*);
// The index is the version a file has now, so the array must hold as many steps as the highest
// target passed to migrate.
constexpr std::array<Step, 1> steps{createLives};

}  // namespace

// SQLite reports 0 for a file whose user_version was never set, which is how a new file starts at
// the first step.
int schemaVersionOf(sqlite3* db)
{
    return int(queryInteger(db, "PRAGMA user_version"));
}

// Gives each step its own transaction, so a failure in a later step keeps the versions already
// reached. A file at or past the target is left untouched.
void migrate(sqlite3* db, int target)
{
    for (int version = schemaVersionOf(db); version < target; ++version) {
        // IMMEDIATE takes the write lock at once, so the version read below cannot change before
        // the commit.
        execute(db, "BEGIN IMMEDIATE");
        try {
            // Read again inside the write lock: another program may have
            // brought the file forward meanwhile.
            if (schemaVersionOf(db) != version) {
                rollbackQuietly(db);
                // The loop's ++version makes up for the -1. If this program read 0 and another has
                // since made it 1, version becomes 0 here, then 1, and a target of 1 ends the
                // loop.
                version = schemaVersionOf(db) - 1;
                continue;
            }
            steps.at(std::size_t(version))(db);
            // A pragma takes no bound parameters; the number is ours.
            execute(db, ("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
            execute(db, "COMMIT");
        } catch (...) {
            // Also reached when steps.at finds no step for the version; the transaction is given
            // up before the error goes to the caller.
            rollbackQuietly(db);
            throw;
        }
    }
}

}  // namespace tavrel::history
