// SPDX-License-Identifier: MIT
#include "query/traffic_text.h"

#include <QLocale>

#include <array>
#include <cmath>

#include "models/port_entry.h"

namespace tavrel {

namespace {

// Russian decimals without digit groups: a figure below 1024 of its unit
// needs none.
const QLocale& russian()
{
    static const QLocale locale = [] {
        QLocale russian(QLocale::Russian, QLocale::Russia);
        russian.setNumberOptions(QLocale::OmitGroupSeparator);
        return russian;
    }();
    return locale;
}

QString scaled(double value, const QString& suffix)
{
    static const std::array<QString, 5> units{QStringLiteral("Б"), QStringLiteral("КБ"), QStringLiteral("МБ"),
                                              QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    std::size_t unit = 0;
    // Scaled as it will be rounded: 1023.7 bytes is "1,0 КБ", not "1024 Б".
    while (unit + 1 < units.size() && std::round(value) >= 1024) {
        value /= 1024;
        ++unit;
    }
    // Whole bytes have no fraction; a larger unit shows one below 100, where
    // it still tells something, also once rounded: 99.96 is "100".
    const bool oneDecimal = unit > 0 && std::round(value * 10) < 1000;
    const QString number = oneDecimal ? russian().toString(value, 'f', 1)
                                      : russian().toString(std::round(value), 'f', 0);
    return number + u'\u00A0' + units[unit] + suffix;
}

}  // namespace

QString byteSizeText(quint64 bytes)
{
    return scaled(double(bytes), QString());
}

QString byteRateText(double bytesPerSecond)
{
    return scaled(bytesPerSecond > 0 ? bytesPerSecond : 0.0, QStringLiteral("/с"));
}

QString exactByteText(quint64 bytes)
{
    static const QLocale grouped(QLocale::Russian, QLocale::Russia);
    return grouped.toString(bytes) + QStringLiteral("\u00A0Б");
}

QString trafficCellText(const Traffic& traffic, TrafficFigure figure)
{
    switch (traffic.known) {
    case TrafficKnown::notAsked: return QString();
    case TrafficKnown::notApplicable: return missingText;
    case TrafficKnown::noData: return QStringLiteral("нет данных");
    case TrafficKnown::needsElevation: return QStringLiteral("нужны права администратора");
    case TrafficKnown::counted: break;
    }
    switch (figure) {
    case TrafficFigure::received: return byteSizeText(traffic.received);
    case TrafficFigure::sent: return byteSizeText(traffic.sent);
    case TrafficFigure::rate: return traffic.rate ? byteRateText(*traffic.rate) : missingText;
    }
    return missingText;
}

}  // namespace tavrel
