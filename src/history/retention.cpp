// SPDX-License-Identifier: MIT
#include "history/retention.h"

#include <QSettings>

#include <algorithm>

namespace tavrel::history {

namespace {

// Reads and writes the two history limits in the settings. Both directions pass through bounded(),
// so a value out of range is neither returned nor stored. A missing or unreadable number becomes
// the default first.
const QString daysKey = QStringLiteral("history/maxAgeDays");
const QString megabytesKey = QStringLiteral("history/maxMegabytes");

// The stored number, or `fallback` when there is none or it is not a number.
int storedNumber(const QSettings& settings, const QString& key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    // A stored 0 is a number, so it does not give the default: 0 days is returned here and
    // bounded() makes it 1.
    return ok ? value : fallback;
}

}  // namespace

Retention Retention::bounded() const
{
    // For example, 5000 days becomes 3650 and 8 megabytes becomes 16.
    return {.maxAgeDays = std::clamp(maxAgeDays, minDays, maxDays),
            .maxMegabytes = std::clamp(maxMegabytes, minMegabytes, largestMegabytes)};
}

Retention readRetention(const QSettings& settings)
{
    const Retention defaults;
    return Retention{.maxAgeDays = storedNumber(settings, daysKey, defaults.maxAgeDays),
                     .maxMegabytes = storedNumber(settings, megabytesKey, defaults.maxMegabytes)}
        .bounded();
}

void writeRetention(QSettings& settings, const Retention& retention)
{
    const Retention kept = retention.bounded();
    settings.setValue(daysKey, kept.maxAgeDays);
    settings.setValue(megabytesKey, kept.maxMegabytes);
}

}  // namespace tavrel::history
