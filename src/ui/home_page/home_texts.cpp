// SPDX-License-Identifier: MIT
#include "home_page/home_texts.h"

#include "models/port_entry.h"

namespace tavrel {

QString modeLineText(bool elevated)
{
    return elevated ? QStringLiteral("Занятые порты Windows · режим администратора")
                    : QStringLiteral("Занятые порты Windows · обычный режим");
}

QString shownText(int visible, int total)
{
    return QStringLiteral("Показано: %1 из %2").arg(visible).arg(total);
}

QString protocolCountsText(int tcp, int udp)
{
    return QStringLiteral("TCP: %1   ·   UDP: %2").arg(tcp).arg(udp);
}

QString updatedText(const QDateTime& lastUpdated, qint64 scanMicros)
{
    // Formatted by hand rather than through the locale, whose time format
    // may drop the leading zero of the hour.
    QString time = missingText;
    if (lastUpdated.isValid()) {
        const QTime t = lastUpdated.toLocalTime().time();
        time = QStringLiteral("%1:%2:%3")
                   .arg(t.hour(), 2, 10, QLatin1Char('0'))
                   .arg(t.minute(), 2, 10, QLatin1Char('0'))
                   .arg(t.second(), 2, 10, QLatin1Char('0'));
    }
    const qint64 millis = scanMicros > 0 ? scanMicros / 1000 : 0;
    return QStringLiteral("Обновлено в %1 · за %2 мс").arg(time).arg(millis);
}

QString terminateQuestionText(const QString& processName, qint64 pid)
{
    return processName + QStringLiteral(" (PID ") + QString::number(pid)
        + QStringLiteral(") будет закрыт принудительно.\n"
                         "Несохранённые данные этого приложения будут потеряны.");
}

QString terminatedText(const QString& processName)
{
    return QStringLiteral("Процесс ") + processName + QStringLiteral(" завершён");
}

QString terminateFailedText(const QString& processName)
{
    return QStringLiteral("Не удалось завершить ") + processName
        + QStringLiteral(". Скорее всего нужны права администратора.");
}

QString terminateOutcomeText(native::TerminateOutcome outcome, const QString& processName)
{
    switch (outcome) {
    case native::TerminateOutcome::terminated:
        return terminatedText(processName);
    case native::TerminateOutcome::notFound:
        return QStringLiteral("Не удалось завершить ") + processName
            + QStringLiteral(": процесс уже завершился.");
    case native::TerminateOutcome::notSameProcess:
        return QStringLiteral("Не удалось завершить ") + processName
            + QStringLiteral(": под этим PID теперь работает другой процесс.");
    case native::TerminateOutcome::accessDenied:
    case native::TerminateOutcome::refused:
        break;
    }
    return terminateFailedText(processName);
}

const QList<IntervalChoice>& intervalChoices()
{
    static const QList<IntervalChoice> choices{
        {0, QStringLiteral("Выкл")},
        {2, QStringLiteral("2 с")},
        {5, QStringLiteral("5 с")},
        {15, QStringLiteral("15 с")},
    };
    return choices;
}

}  // namespace tavrel
