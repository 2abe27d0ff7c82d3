// SPDX-License-Identifier: MIT
#pragma once

// How long and how much history is kept: the user's choice, kept in the
// program's settings so that the window and a recorder started without it
// keep the same history. Values out of bounds (a hand-edited file) are
// brought within them.

#include <QtGlobal>

class QSettings;

namespace tavrel::history {

struct Retention {
    static constexpr int minDays = 1;
    static constexpr int maxDays = 3650;
    static constexpr int minMegabytes = 16;
    static constexpr int largestMegabytes = 1024 * 1024;  // 1 TiB

    int maxAgeDays = 30;
    int maxMegabytes = 256;

    qint64 maxBytes() const { return qint64(maxMegabytes) << 20; }
    // This retention with both limits within their bounds.
    Retention bounded() const;
    bool operator==(const Retention&) const = default;
};

Retention readRetention(const QSettings& settings);
void writeRetention(QSettings& settings, const Retention& retention);

}  // namespace tavrel::history
