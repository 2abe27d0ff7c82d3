// SPDX-License-Identifier: MIT
#pragma once

// What the controller needs of a scanner: the result of one scan and the
// interface that the real scanner and the test doubles implement. Free of the
// native layer, so the views that name the controller do not pull it in.

#include <QFuture>

#include <chrono>

#include "models/port_entry.h"

namespace tavrel {

struct ScanResult {
    PortEntryList entries;                     // in socket-table order
    std::chrono::microseconds elapsed{0};      // the native reads and the join
    bool elevated = false;
};

class Scanner {
public:
    virtual ~Scanner() = default;
    // One complete scan on a fresh background worker. A native error fails the
    // future with that error.
    virtual QFuture<ScanResult> scan() = 0;
    virtual QFuture<bool> killProcess(qint64 pid) = 0;
};

}  // namespace tavrel
