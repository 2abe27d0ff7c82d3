// SPDX-License-Identifier: MIT
#include "home_page/home_texts.h"

#include "query/visible_text.h"

namespace tavrel {

// Composes the Russian interface texts from values the caller passes in, without asking the
// controller for anything. Several functions return an empty string when there is nothing to tell,
// which a view can use to hide the line. The functions for outcomes switch over the native result,
// giving a particular reason where there is one and a general sentence after the switch otherwise.
// The export texts are fragments and sentences that the save dialog and its notifications put
// together.
QString modeLineText(bool elevated, HostSystem system)
{
    const QString ports = system == HostSystem::windows ? QStringLiteral("Занятые порты Windows")
                                                        : QStringLiteral("Занятые порты Linux");
    return ports + (elevated ? QStringLiteral(" · режим администратора")
                             : QStringLiteral(" · обычный режим"));
}

QString rightsNoticeText(bool elevated, HostSystem system)
{
    if (elevated || system == HostSystem::windows)
        return QString();
    return QStringLiteral("Без прав root владельцы сокетов других пользователей не видны");
}

QString shownText(int visible, int total)
{
    // Each arg() fills the lowest marker left, so the calls follow the order of the markers: 5 and
    // 40 give "Показано: 5 из 40".
    return QStringLiteral("Показано: %1 из %2").arg(visible).arg(total);
}

QString protocolCountsText(int tcp, int udp)
{
    return QStringLiteral("TCP: %1   ·   UDP: %2").arg(tcp).arg(udp);
}

QString unreadTablesText(const QStringList& tables)
{
    // Without this check the prefix would stand alone with no table after it.
    if (tables.isEmpty())
        return QString();
    return QStringLiteral("не прочитано: ") + tables.join(QStringLiteral(", "));
}

QString recentChangesText(RecentChanges::Cover cover, int added, int closed)
{
    QString span;
    // With no default label, compilers that warn about unhandled enumerators will point here when
    // Cover gains a value. Each case that breaks must set span, or the text below would begin with
    // a bare colon.
    switch (cover) {
    case RecentChanges::Cover::none:
        return QString();
    case RecentChanges::Cover::lastMinute:
        span = QStringLiteral("за минуту");
        break;
    case RecentChanges::Cover::sincePrevious:
        span = QStringLiteral("с прошлого обновления");
        break;
    }
    return QStringLiteral("%1: новых %2 · закрыто %3").arg(span).arg(added).arg(closed);
}

QString updatedText(const QDateTime& lastUpdated, qint64 scanMicros, bool lastFailed)
{
    if (!lastUpdated.isValid())
        return QString();
    // Formatted by hand rather than through the locale, whose time format
    // may drop the leading zero of the hour.
    const QTime t = lastUpdated.toLocalTime().time();
    // Width 2, base 10 and fill "0" pad each part: 9, 5 and 7 become "09:05:07".
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(t.hour(), 2, 10, QLatin1Char('0'))
                             .arg(t.minute(), 2, 10, QLatin1Char('0'))
                             .arg(t.second(), 2, 10, QLatin1Char('0'));
    // Integer division drops the rest, so 1999 microseconds show as 1 ms and 999 as 0. A zero or
    // negative duration also shows as 0.
    const qint64 millis = scanMicros > 0 ? scanMicros / 1000 : 0;
    const QString when = lastFailed ? QStringLiteral("Последнее удачное обновление в ")
                                    : QStringLiteral("Обновлено в ");
    return when + time + QStringLiteral(" · за %1 мс").arg(millis);
}

QString terminateTitle()
{
    return QStringLiteral("Завершить процесс?");
}

QString terminateQuestionText(const QString& processName, qint64 pid)
{
    // The name is joined with + and not put in by a chained arg(), so a process called "%1" stays
    // plain text and is not taken for a marker.
    return visibleText(processName) + QStringLiteral(" (PID ") + QString::number(pid)
        + QStringLiteral(") будет закрыт принудительно.\n"
                         "Несохранённые данные этого приложения будут потеряны.");
}

QString terminatedText(const QString& processName)
{
    return QStringLiteral("Процесс ") + visibleText(processName) + QStringLiteral(" завершён");
}

QString terminateFailedText(const QString& processName)
{
    return QStringLiteral("Не удалось завершить ") + visibleText(processName)
        + QStringLiteral(". Скорее всего нужны права администратора.");
}

QString terminateOutcomeText(native::TerminateOutcome outcome, const QString& processName)
{
    switch (outcome) {
    case native::TerminateOutcome::terminated:
        return terminatedText(processName);
    case native::TerminateOutcome::notFound:
        return QStringLiteral("Не удалось завершить ") + visibleText(processName)
            + QStringLiteral(": процесс уже завершился.");
    case native::TerminateOutcome::notSameProcess:
        return QStringLiteral("Не удалось завершить ") + visibleText(processName)
            + QStringLiteral(": под этим PID теперь работает другой процесс.");
    // Both go to the general text after the switch, which suggests missing administrator rights.
    case native::TerminateOutcome::accessDenied:
    case native::TerminateOutcome::refused:
        break;
    }
    return terminateFailedText(processName);
}

QString processChipText(const QString& processName, qint64 pid)
{
    return visibleText(processName) + QStringLiteral(" (PID ") + QString::number(pid) + u')';
}

QString closeConnectionTitle()
{
    return QStringLiteral("Разорвать соединение?");
}

QString closeConnectionQuestionText(const PortEntry& entry)
{
    // The closing sentence separates this from terminating: only the connection ends, and the
    // process goes on running.
    return QStringLiteral("Соединение ") + entry.localEndpoint() + QStringLiteral(" → ")
        + entry.remoteEndpoint() + QStringLiteral(" процесса ") + visibleText(entry.processName)
        + QStringLiteral(" (PID ") + QString::number(entry.pid)
        + QStringLiteral(") будет разорвано.\nСам процесс продолжит работу.");
}

QString closeOutcomeText(native::CloseOutcome outcome, HostSystem system)
{
    // Shared start of each failure text; the cases below add the reason after the colon. Only the
    // closed case leaves it unused.
    const QString failed = QStringLiteral("Не удалось разорвать соединение: ");
    switch (outcome) {
    case native::CloseOutcome::closed:
        return QStringLiteral("Соединение разорвано");
    case native::CloseOutcome::accessDenied:
        return failed + (system == HostSystem::windows ? QStringLiteral("нужны права администратора.")
                                                       : QStringLiteral("нужны права root."));
    case native::CloseOutcome::notFound:
        return failed + QStringLiteral("соединение уже закрыто.");
    case native::CloseOutcome::notSupported:
        // The text after the switch belongs to this case and also keeps the function returning a
        // sentence for a value outside the enumeration.
        break;
    }
    return failed + QStringLiteral("система не поддерживает разрыв этого соединения.");
}

QString exportDialogTitle()
{
    return QStringLiteral("Экспорт видимых строк");
}

QString exportSavedText(const QString& path, int rows)
{
    // The two-string arg() fills both markers in one pass, so a path containing "%2" is shown as
    // it is. With chained calls and 7 rows, "a%2.csv" would turn into "a7.csv". That is why the
    // number is made a string first.
    return QStringLiteral("Файл %1 сохранён, строк: %2").arg(path, QString::number(rows));
}

QString exportFailedText(const QString& path, const QString& reason)
{
    // One pass again: the reason can be an exception's own text, and percent signs in it or in the
    // path must survive.
    return QStringLiteral("Не удалось сохранить файл %1: %2").arg(path, reason);
}

QString exportNoNameText()
{
    return QStringLiteral("Введите имя файла");
}

QString exportNoFolderText(const QString& folder)
{
    return QStringLiteral("Папки %1 нет").arg(folder);
}

QString exportNameIsFolderText(const QString& name)
{
    return QStringLiteral("%1 — это папка").arg(name);
}

QString exportUnknownFailureText()
{
    return QStringLiteral("непредвиденная ошибка");
}

const QList<IntervalChoice>& intervalChoices()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers. The seconds are the value and the caption is what the user reads.
    static const QList<IntervalChoice> choices{
        {0, QStringLiteral("Выкл")},
        {2, QStringLiteral("2 с")},
        {5, QStringLiteral("5 с")},
        {15, QStringLiteral("15 с")},
    };
    return choices;
}

}  // namespace tavrel
