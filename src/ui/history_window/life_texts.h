// SPDX-License-Identifier: MIT
#pragma once

// The texts of a socket life as the history window shows them: the row's
// columns and the details' labelled fields. Moments are local time in full
// ("16.12.2026 09:41:07") on every row, today's too, so rows of different
// days read alike down the column.

#include <QList>
#include <QString>
#include <QTimeZone>

#include "history/socket_life.h"

namespace tavrel::history {

// "3 с", "2 мин 5 с", "1 ч 4 мин", "2 д 3 ч": the two largest units, the
// second left out when it is zero; "—" for a negative span.
QString durationText(qint64 ms);
// "dd.MM.yyyy HH:mm:ss" in `zone`.
QString momentText(qint64 ms, const QTimeZone& zone = QTimeZone::systemTimeZone());
// How the end was seen, as a person says it.
QString closeSeenText(CloseSeen seen);

struct LifeRowTexts {
    QString opened;
    QString closed;    // "открыт" while open
    QString duration;  // "—" while open
    QString protocol;
    QString local;
    QString remote;
    QString process;   // "nginx (1234)"; the name alone for pid 0
    QString closeKind; // empty while open
};
LifeRowTexts lifeRowTexts(const SocketLife& life, const QTimeZone& zone = QTimeZone::systemTimeZone());

struct LifeField {
    QString label;
    QString value;
    // A value that may run long and is wrapped rather than cut.
    bool wraps = false;
    bool operator==(const LifeField&) const = default;
};
// Every field of the life under its Russian label, "—" for what is absent.
QList<LifeField> lifeFields(const SocketLife& life, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tavrel::history
