// SPDX-License-Identifier: MIT
#pragma once

// The moments a user names when asking the history: an ISO 8601 date and
// time (local time unless it carries an offset or Z), or a time relative to
// now ("-30s", "-30m", "-1h", "-7d").

#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace tavrel::history {

// The moment `text` names, UTC ms since 1970; nothing when it names none.
std::optional<qint64> parseHistoryTime(QStringView text, qint64 now,
                                       const QTimeZone& zone = QTimeZone::systemTimeZone());

// `ms` (UTC ms since 1970) as ISO 8601 in `zone`, with its offset.
QString historyTimeText(qint64 ms, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tavrel::history
