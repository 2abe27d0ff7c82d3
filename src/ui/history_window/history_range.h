// SPDX-License-Identifier: MIT
#pragma once

// The spans of time the history window offers, and the moments a user types
// for a span of their own ("16.12.2026 09:41", local time).

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace tavrel::history {

// The offered spans back from now, in the order their chips stand.
enum class RecentSpan { quarterHour, hour, day, week, all };
inline constexpr RecentSpan defaultSpan = RecentSpan::day;

// "15 мин", "1 ч", "24 ч", "7 дней", "всё", in the chips' order.
QStringList spanLabels();
// Where the span starts when it ends `now` (UTC ms); nothing for "всё".
std::optional<qint64> spanStart(RecentSpan span, qint64 now);

// The moment "dd.MM.yyyy HH:mm" names in `zone`, UTC ms; nothing when the
// text names none (a wrong form, 31.02, a time skipped by a clock change).
std::optional<qint64> parseTypedMoment(QStringView text, const QTimeZone& zone = QTimeZone::systemTimeZone());
// `ms` in the form the fields take.
QString typedMomentText(qint64 ms, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tavrel::history
