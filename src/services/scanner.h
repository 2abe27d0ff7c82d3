// SPDX-License-Identifier: MIT
#pragma once

// What the controller needs of a scanner: the result of one scan and the
// interface that the real scanner and the test doubles implement. Free of the
// native layer, so the views that name the controller do not pull it in.

#include <QFuture>
#include <QHash>
#include <QStringList>

#include <chrono>
#include <optional>

#include "models/port_entry.h"
#include "native/outcomes.h"

namespace tavrel {

// How a termination or the close of a connection ended.
using TerminateOutcome = native::TerminateOutcome;
using CloseOutcome = native::CloseOutcome;

struct ScanResult {
    PortEntryList entries;                     // in socket-table order
    std::chrono::microseconds elapsed{0};      // the native reads and the join
    bool elevated = false;
    // The socket tables this scan could not read ("UDP IPv6", …), in table
    // order: the entries are then only part of the machine's sockets.
    QStringList unreadTables;
    // Every process of the process list, with its start time when it could be
    // read: a pid and start time name one process across scans.
    QHash<quint32, std::optional<quint64>> processes;
};

// What one scan asks of the system besides the sockets and their owners.
struct ScanRequest {
    // The connections' byte counts and rates: asking costs, so only while
    // they are shown.
    bool traffic = false;
};

class Scanner {
public:
    virtual ~Scanner() = default;
    // One complete scan on a fresh background worker. A native error fails the
    // future with that error.
    virtual QFuture<ScanResult> scan(const ScanRequest& request) = 0;
    // Ends the process with that pid, and with that start time when it is given.
    virtual QFuture<TerminateOutcome> killProcess(qint64 pid, std::optional<quint64> startTime) = 0;
    // Closes one TCP connection without ending its process.
    virtual QFuture<CloseOutcome> closeConnection(const PortEntryPtr& entry) = 0;
    // Whether the program runs with administrator rights (root on Linux),
    // asked on the calling thread and apart from any scan, so that the answer
    // holds when a scan fails. Quick: a flag of the process's own token.
    virtual bool isElevated() = 0;
};

}  // namespace tavrel
