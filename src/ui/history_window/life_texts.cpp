// SPDX-License-Identifier: MIT
#include "life_texts.h"

#include <QDateTime>

#include "query/traffic_text.h"

namespace tavrel::history {

namespace {

// Puts a socket life into the Russian texts the window shows. lifeRowTexts() makes the columns of
// a row, taking the protocol and endpoints from the entry that entryOf() builds; lifeFields()
// starts from those same texts, so list and details agree, and adds what a row has no room for.
// What is absent mostly becomes missingText. Nothing is changed or cached between calls, so the
// worker can make rows while the event loop makes details.
const QString openText = QStringLiteral("открыт");

QString optionalText(const std::optional<QString>& text)
{
    // An absent text and an empty one look the same to the user.
    return text && !text->isEmpty() ? *text : missingText;
}

// "976,6 КБ (1 000 000 Б)", as the details panel gives a connection's counts.
QString bytesText(const std::optional<quint64>& bytes)
{
    // Only an unknown count is missing; a known zero is shown as a count.
    if (!bytes)
        return missingText;
    return QStringLiteral("%1 (%2)").arg(byteSizeText(*bytes), exactByteText(*bytes));
}

QString processText(const SocketLife& life)
{
    // A process with a pid but no name still shows the pid, after missingText.
    const QString name = life.processName.isEmpty() ? missingText : life.processName;
    // Pid 0 is no process: a socket whose owner could not be seen.
    if (life.pid == 0)
        return name;
    return QStringLiteral("%1 (%2)").arg(name).arg(life.pid);
}

}  // namespace

QString durationText(qint64 ms)
{
    // Comes about when a life's closing moment is earlier than its opening one.
    if (ms < 0)
        return missingText;
    struct Unit {
        qint64 seconds;
        const char16_t* name;
    };
    // Largest first, because the loop takes the first unit that fits.
    static constexpr Unit units[] = {{86400, u"д"}, {3600, u"ч"}, {60, u"мин"}, {1, u"с"}};
    const qint64 seconds = ms / 1000;
    // Stops before the seconds, which have no smaller unit to pair with; spans under a minute fall
    // through to the last return, where 999 ms gives "0 с".
    for (std::size_t i = 0; i + 1 < std::size(units); ++i) {
        const Unit& unit = units[i];
        if (seconds < unit.seconds)
            continue;
        const Unit& next = units[i + 1];
        const qint64 whole = seconds / unit.seconds;
        // Evaluated left to right: the remainder first, then whole next units. 93 784 s is 1 day
        // and 7384 s, which holds 2 hours, so the text is "1 д 2 ч" and the odd minutes are
        // dropped. 86 460 s leaves no whole hour and gives just "1 д".
        const qint64 rest = seconds % unit.seconds / next.seconds;
        QString text = QStringLiteral("%1 %2").arg(whole).arg(QString::fromUtf16(unit.name));
        if (rest)
            text += QStringLiteral(" %1 %2").arg(rest).arg(QString::fromUtf16(next.name));
        return text;
    }
    return QStringLiteral("%1 с").arg(seconds);
}

QString momentText(qint64 ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString closeSeenText(CloseSeen seen)
{
    switch (seen) {
    case CloseSeen::scan: return QStringLiteral("при сканировании");
    case CloseSeen::kernelNotice: return QStringLiteral("уведомление системы");
    case CloseSeen::programEnded: return QStringLiteral("программа завершилась");
    }
    // Reached only by a value that is none of the enumerators.
    return missingText;
}

LifeRowTexts lifeRowTexts(const SocketLife& life, const QTimeZone& zone)
{
    const PortEntry entry = entryOf(life);
    LifeRowTexts row;
    row.opened = momentText(life.openedAt, zone);
    row.closed = life.closedAt ? momentText(*life.closedAt, zone) : openText;
    // An open life has no duration yet; counting up to now would go stale in a row whose text is
    // made once.
    row.duration = life.closedAt ? durationText(*life.closedAt - life.openedAt) : missingText;
    row.protocol = entry.protocolLabel();
    row.local = entry.localEndpoint();
    row.remote = entry.remoteEndpoint();
    row.process = processText(life);
    // Left empty rather than missingText, so the column stays blank; lifeFields() puts missingText
    // there for the details.
    row.closeKind = life.closeSeen ? closeSeenText(*life.closeSeen) : QString();
    return row;
}

QList<LifeField> lifeFields(const SocketLife& life, const QTimeZone& zone)
{
    const LifeRowTexts row = lifeRowTexts(life, zone);
    const QString services = life.services.isEmpty() ? missingText : life.services.join(QStringLiteral(", "));
    // The order here is the order details() passes on. Name and PID are separate fields, so
    // row.process is not used and a pid of 0 appears as "0". The third value sets `wraps`, given
    // only to the command line.
    return {
        {QStringLiteral("Протокол"), row.protocol},
        {QStringLiteral("Локальный адрес"), row.local},
        {QStringLiteral("Удалённый адрес"), row.remote},
        {QStringLiteral("Открыт"), row.opened},
        {QStringLiteral("Закрыт"), row.closed},
        {QStringLiteral("Длительность"), row.duration},
        {QStringLiteral("Как замечено закрытие"), life.closeSeen ? row.closeKind : missingText},
        {QStringLiteral("Состояние"), label(life.state)},
        {QStringLiteral("Процесс"), life.processName.isEmpty() ? missingText : life.processName},
        {QStringLiteral("PID"), QString::number(life.pid)},
        {QStringLiteral("Путь"), optionalText(life.processPath)},
        {QStringLiteral("Командная строка"), optionalText(life.commandLine), true},
        {QStringLiteral("Пользователь"), optionalText(life.user)},
        {QStringLiteral("Службы"), services},
        {QStringLiteral("Получено"), bytesText(life.bytesReceived)},
        {QStringLiteral("Отправлено"), bytesText(life.bytesSent)},
    };
}

}  // namespace tavrel::history
