// SPDX-License-Identifier: MIT
#include "history_range.h"

#include <QDateTime>

namespace tavrel::history {

namespace {

const QString typedForm = QStringLiteral("dd.MM.yyyy HH:mm");

}  // namespace

QStringList spanLabels()
{
    return {QStringLiteral("15 мин"), QStringLiteral("1 ч"), QStringLiteral("24 ч"), QStringLiteral("7 дней"),
            QStringLiteral("всё")};
}

std::optional<qint64> spanStart(RecentSpan span, qint64 now)
{
    constexpr qint64 minute = 60 * 1000;
    switch (span) {
    case RecentSpan::quarterHour: return now - 15 * minute;
    case RecentSpan::hour: return now - 60 * minute;
    case RecentSpan::day: return now - 24 * 60 * minute;
    case RecentSpan::week: return now - 7 * 24 * 60 * minute;
    case RecentSpan::all: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> parseTypedMoment(QStringView text, const QTimeZone& zone)
{
    const QString trimmed = text.trimmed().toString();
    // The form has fixed widths: "1.2.2026 9:05" would be read loosely otherwise.
    if (trimmed.size() != typedForm.size())
        return std::nullopt;
    const QDateTime local = QDateTime::fromString(trimmed, typedForm);
    if (!local.isValid())
        return std::nullopt;
    const QDateTime when(local.date(), local.time(), zone);
    // A wall-clock time that a clock change skipped is moved by Qt: it names
    // no moment of its own.
    if (!when.isValid() || when.time() != local.time() || when.date() != local.date())
        return std::nullopt;
    return when.toMSecsSinceEpoch();
}

QString typedMomentText(qint64 ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(typedForm);
}

}  // namespace tavrel::history
