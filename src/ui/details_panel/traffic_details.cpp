// SPDX-License-Identifier: MIT
#include "traffic_details.h"

namespace tavrel {

namespace {

// 1 соединение, 2 соединения, 5 соединений.
QString connectionsText(int count)
{
    // The last two digits are tested first because 11 to 14 take the genitive plural whatever
    // their last digit. So 21 gives "соединение" and 22 "соединения", but 11 and 112 keep
    // "соединений".
    const int lastTwo = count % 100;
    const int last = count % 10;
    const char16_t* word = u"соединений";
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            word = u"соединение";
        else if (last >= 2 && last <= 4)
            word = u"соединения";
    }
    return QString::number(count) + u' ' + QString::fromUtf16(word);
}

}  // namespace

QString trafficFieldText(const Traffic& traffic, TrafficFigure figure)
{
    // A rate has no exact byte count to add, and an uncounted connection has no figure at all, so
    // both take the table's text unchanged.
    if (!traffic.isCounted() || figure == TrafficFigure::rate)
        return trafficCellText(traffic, figure);
    const quint64 bytes = figure == TrafficFigure::received ? traffic.received : traffic.sent;
    // 1023 bytes get one figure; from 1024 on the exact count follows in brackets.
    if (bytes < 1024)
        return byteSizeText(bytes);
    return byteSizeText(bytes) + QStringLiteral(" (") + exactByteText(bytes) + u')';
}

QList<qreal> rateTrailPoints(const Traffic& traffic)
{
    QList<qreal> points;
    if (!traffic.trail)
        return points;
    points.reserve(qsizetype(traffic.trail->size()));
    for (const float rate : *traffic.trail)
        points.append(qreal(rate));
    return points;
}

QString processTrafficText(const PortEntryList& processPorts)
{
    quint64 received = 0;
    quint64 sent = 0;
    int counted = 0;
    for (const PortEntryPtr& entry : processPorts) {
        // Skipped connections add neither to the sums nor to the number named in the text.
        if (!entry->traffic.isCounted())
            continue;
        received += entry->traffic.received;
        sent += entry->traffic.sent;
        ++counted;
    }
    // The number of counted connections decides, not the sums: counted connections that moved no
    // bytes still give a line with zero totals.
    if (counted == 0)
        return QString();
    return QStringLiteral("получено ") + byteSizeText(received) + QStringLiteral(", отправлено ") +
           byteSizeText(sent) + QStringLiteral(" — ") + connectionsText(counted);
}

}  // namespace tavrel
