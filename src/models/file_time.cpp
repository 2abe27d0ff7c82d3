// SPDX-License-Identifier: MIT
#include "models/file_time.h"

namespace tavrel {

namespace {

constexpr qint64 fileTimeTicksPerMs = 10'000;
// FILETIME counts from 1601-01-01 UTC; the Unix epoch is 11644473600 s later.
constexpr qint64 unixEpochInFileTimeMs = 11'644'473'600'000;

}  // namespace

QDateTime dateTimeOfFileTime(quint64 ticks, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ticks / fileTimeTicksPerMs) - unixEpochInFileTimeMs, zone);
}

}  // namespace tavrel
