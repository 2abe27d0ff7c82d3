// SPDX-License-Identifier: MIT
#pragma once

// The texts that the home page and the filter bar compose from the
// controller's values.

#include <QDateTime>
#include <QList>
#include <QString>

#include "native/outcomes.h"

namespace tavrel {

// "Занятые порты Windows · режим администратора" or "… · обычный режим".
QString modeLineText(bool elevated);
// "Показано: N из M".
QString shownText(int visible, int total);
// "TCP: a   ·   UDP: b".
QString protocolCountsText(int tcp, int udp);
// "Обновлено в HH:MM:SS · за N мс": local time on the 24-hour clock, the
// duration in whole milliseconds, truncated; "—" while there is no time yet.
QString updatedText(const QDateTime& lastUpdated, qint64 scanMicros);

// The confirmation text of the terminate dialog.
QString terminateQuestionText(const QString& processName, qint64 pid);
QString terminatedText(const QString& processName);
QString terminateFailedText(const QString& processName);
// The notification after a termination: terminatedText when it ended, the
// reason when it did not; a refusal of the system, or any failure without a
// reason of its own, is terminateFailedText.
QString terminateOutcomeText(native::TerminateOutcome outcome, const QString& processName);

struct IntervalChoice {
    int seconds;
    QString caption;
};
// The auto-refresh periods in the order they are offered; 0 is off.
const QList<IntervalChoice>& intervalChoices();

}  // namespace tavrel
