// SPDX-License-Identifier: MIT
#pragma once

// Reading the history, a page at a time: lives newest first (by opening
// time, then row id), each page continuing after the last life of the page
// before it, so a million lives are never read at once and a page costs the
// same however deep it is.

#include <QString>

#include <optional>
#include <vector>

#include "history/socket_life.h"

namespace tavrel::history {

class HistoryDatabase;

struct HistoryFilter {
    // The local or the remote port.
    std::optional<quint16> port;
    // Lives that were open at some moment of [since, until] (UTC ms); either
    // end may be open.
    std::optional<qint64> since;
    std::optional<qint64> until;
    // One process: pid, and its start time when given (a pid alone may have
    // named several processes over time).
    std::optional<quint32> pid;
    std::optional<quint64> processStartTime;
    // The process's name, exactly.
    std::optional<QString> processName;
    // The table's search: lives whose search text (as the table makes it for
    // an entry) contains this text, without surrounding white space, in any
    // case. Empty: no search.
    QString text;
};

// Where a page ends: the next page starts after this life.
struct PageCursor {
    qint64 openedAt = 0;
    qint64 id = 0;
};

struct HistoryPage {
    std::vector<SocketLife> lives;
    // Absent when no life follows.
    std::optional<PageCursor> next;
};

// At most `pageSize` lives that pass `filter`, newest first, after `after`
// when given. Throws SqliteError.
HistoryPage queryHistory(HistoryDatabase& db, const HistoryFilter& filter, int pageSize,
                         std::optional<PageCursor> after = std::nullopt);

}  // namespace tavrel::history
