// SPDX-License-Identifier: MIT
#pragma once

// The texts of a connection's traffic: sizes and rates in the units a person
// reads at a glance (Б, КБ, МБ, ГБ, ТБ, each 1024 of the one before), and the
// reason where there is no number.

#include <QString>

#include "models/traffic.h"

namespace tavrel {

enum class TrafficFigure { received, sent, rate };

// "512 Б", "1,5 КБ", "977 КБ", "12 МБ": one decimal below 100 of a unit.
QString byteSizeText(quint64 bytes);
// The same with "/с": "0 Б/с", "1,5 КБ/с".
QString byteRateText(double bytesPerSecond);
// The exact count with its digits grouped: "1 000 000 Б".
QString exactByteText(quint64 bytes);

// A table cell: the figure, or why there is none — "—" where the system keeps
// no counts (UDP, a listener) and for a rate not yet measured, "нет данных",
// "нужны права администратора"; empty when the scan did not ask.
QString trafficCellText(const Traffic& traffic, TrafficFigure figure);

}  // namespace tavrel
