// SPDX-License-Identifier: MIT
#pragma once

// The panel's figures of traffic: the selected connection's exact counts and
// rate, its recent rates as points of a small line, and its process's totals.

#include <QList>
#include <QString>

#include "models/port_entry.h"
#include "query/traffic_text.h"

namespace tavrel {

// "976,6 КБ (1 000 000 Б)" for a count, "1,2 КБ/с" for a rate; otherwise the
// table's reason ("—", "нет данных", …); empty when the scan did not ask.
QString trafficFieldText(const Traffic& traffic, TrafficFigure figure);

// The rates of the connection's last refreshes, oldest first; empty while it
// has been idle.
QList<qreal> rateTrailPoints(const Traffic& traffic);

// "получено 1,2 МБ, отправлено 30 КБ — 3 соединения": the totals over the
// process's counted connections; empty when none of them is counted.
QString processTrafficText(const PortEntryList& processPorts);

}  // namespace tavrel
