// SPDX-License-Identifier: MIT
#pragma once

// The recorder of tavrel-scan --record: the real scanner every interval, its
// changes handed to the history's writer, until SIGTERM or SIGINT.

#include <QString>

#include <chrono>

namespace tavrel::scan_tool {

struct RecordOptions {
    std::chrono::milliseconds interval{2000};
    QString database;
};

int runRecord(const RecordOptions& options);

}  // namespace tavrel::scan_tool
