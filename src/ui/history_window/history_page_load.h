// SPDX-License-Identifier: MIT
#pragma once

// One page of the history read for the window, on whatever thread calls it,
// through a read-only connection of its own: the file is in WAL mode, so this
// never waits for the writer nor the writer for it. The page's row texts are
// made here too, off the event loop.

#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

#include "history/history_query.h"
#include "life_texts.h"

namespace tavrel::history {

struct ShownLife {
    SocketLife life;
    LifeRowTexts texts;
};

struct LoadedPage {
    std::vector<ShownLife> lives;
    std::optional<PageCursor> next;
    // No history file yet: nothing was ever recorded here.
    bool noFile = false;
    // Why the file could not be read; empty when it was.
    QString error;
};

LoadedPage loadHistoryPage(const QString& path, const HistoryFilter& filter, int pageSize,
                           std::optional<PageCursor> after, const QTimeZone& zone);

}  // namespace tavrel::history
