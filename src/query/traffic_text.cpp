// SPDX-License-Identifier: MIT
#include "query/traffic_text.h"

#include <QLocale>

#include <array>

#include "models/port_entry.h"

namespace tavrel {

namespace {

const QLocale& russian()
{
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

QString scaled(double value, const QString& suffix)
{
    static const std::array<QString, 5> units{QStringLiteral("Б"), QStringLiteral("КБ"), QStringLiteral("МБ"),
                                              QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    // Whole bytes have no fraction; a larger unit shows one below 100, where
    // it still tells something. Rounding may carry 99.96 up to "100,0": fine.
    const int decimals = unit > 0 && value < 100 ? 1 : 0;
    return russian().toString(value, 'f', decimals) + u'\u00A0' + units[unit] + suffix;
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
    return russian().toString(bytes) + QStringLiteral("\u00A0Б");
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
