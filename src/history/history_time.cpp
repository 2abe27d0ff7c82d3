// SPDX-License-Identifier: MIT
#include "history/history_time.h"

#include <QDateTime>

namespace tavrel::history {

namespace {

// Turns the text a user typed into UTC milliseconds, and such a moment back into text. Parsing
// tries a relative time first, then an ISO date and time, then a date alone. The current time is
// passed in, so relative times count from the caller's clock.
std::optional<qint64> relative(QStringView text, qint64 now)
{
    // The shortest relative time has three characters, as in "-5m".
    if (text.size() < 3 || text.front() != QLatin1Char('-'))
        return std::nullopt;
    qint64 unitMs = 0;
    switch (text.back().unicode()) {
    case 's': unitMs = 1000; break;
    case 'm': unitMs = 60 * 1000; break;
    case 'h': unitMs = 3600 * 1000; break;
    case 'd': unitMs = 24 * 3600 * 1000; break;
    default: return std::nullopt;
    }
    const QStringView digits = text.mid(1, text.size() - 2);
    // toLongLong would accept a second sign, and "--5m" would then name a moment in the future.
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 count = digits.toLongLong(&ok);
    // Past the year 1 is no moment the history can hold.
    if (!ok || count > now / unitMs + 62135596800000LL / unitMs)
        return std::nullopt;
    // The limit above was compared in whole units, so this product cannot overflow; "-2h" takes
    // off 7200000 ms.
    return now - count * unitMs;
}

}  // namespace

std::optional<qint64> parseHistoryTime(QStringView text, qint64 now, const QTimeZone& zone)
{
    const QStringView trimmed = text.trimmed();
    if (const auto moment = relative(trimmed, now))
        return moment;
    QDateTime when = QDateTime::fromString(trimmed.toString(), Qt::ISODateWithMs);
    if (!when.isValid()) {
        // A date alone is its day's start.
        const QDate day = QDate::fromString(trimmed.toString(), Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        when = day.startOfDay(zone);
    } else if (when.timeSpec() == Qt::LocalTime) {
        // Text without an offset was read in the system's zone; its date and clock time are kept
        // but taken in `zone`, so 12:00 at UTC+3 means 09:00 UTC.
        when = QDateTime(when.date(), when.time(), zone);
    }
    if (!when.isValid())
        return std::nullopt;
    return when.toMSecsSinceEpoch();
}

QString historyTimeText(qint64 ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(Qt::ISODateWithMs);
}

}  // namespace tavrel::history
