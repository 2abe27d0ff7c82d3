// SPDX-License-Identifier: MIT
#pragma once

// The program's font families in order of preference: the specified ones
// where the system has them, then families with readable Cyrillic everywhere.

#include <QStringList>

namespace tavrel {

QStringList bodyFamilies();
QStringList monoFamilies();
// The first of `families` that the font database knows; the last one otherwise.
QString firstInstalledFamily(const QStringList& families);

}  // namespace tavrel
