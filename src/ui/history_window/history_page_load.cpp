// SPDX-License-Identifier: MIT
#include "history_page_load.h"

#include <QFileInfo>

#include "history/history_database.h"
#include "history/sqlite_statement.h"

namespace tavrel::history {

LoadedPage loadHistoryPage(const QString& path, const HistoryFilter& filter, int pageSize,
                           std::optional<PageCursor> after, const QTimeZone& zone)
{
    LoadedPage loaded;
    // A read-only open of a missing file is an error to SQLite; to the user
    // it is a history not begun yet.
    if (!QFileInfo::exists(path)) {
        loaded.noFile = true;
        return loaded;
    }
    try {
        HistoryDatabase db(path, HistoryDatabase::Mode::readOnly);
        HistoryPage page = queryHistory(db, filter, pageSize, after);
        loaded.next = page.next;
        loaded.lives.reserve(page.lives.size());
        for (SocketLife& life : page.lives) {
            LifeRowTexts texts = lifeRowTexts(life, zone);
            loaded.lives.push_back({std::move(life), std::move(texts)});
        }
    } catch (const SqliteError& error) {
        loaded.error = QStringLiteral("Не удалось прочитать историю: %1").arg(QString::fromStdString(error.what()));
    }
    return loaded;
}

}  // namespace tavrel::history
