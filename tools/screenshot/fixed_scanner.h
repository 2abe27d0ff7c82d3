// SPDX-License-Identifier: MIT
#pragma once

// A scanner that reports a fixed, varied set of sockets instead of reading the
// machine: every TCP state, UDP, IPv6 with a zone, long paths, a process with
// several services, a Cyrillic name, the idle and system processes. It gives
// screenshots and benchmarks the same window content on every machine. It
// never ends a process or closes a connection.

#include <QString>

#include <chrono>
#include <optional>

#include "services/scanner.h"

namespace tavrel::tools {

// The fixed entries, in socket-table order.
PortEntryList fixedEntries();

class FixedScanner final : public Scanner {
public:
    // `delay` holds each scan back on its worker, to show the window busy;
    // with a `failure` every scan fails with that message, to show the error view.
    explicit FixedScanner(std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                          std::optional<QString> failure = std::nullopt);

    QFuture<ScanResult> scan(const ScanRequest& request) override;
    // Always refused: the fixed processes are not this machine's.
    QFuture<TerminateOutcome> killProcess(qint64 pid, std::optional<quint64> startTime) override;
    // Always notFound: the fixed connections are not this machine's either.
    QFuture<CloseOutcome> closeConnection(const PortEntryPtr& entry) override;
    // Never: the fixed window is the one an ordinary user sees, as its scans say.
    bool isElevated() override;

private:
    std::chrono::milliseconds m_delay;
    std::optional<QString> m_failure;
};

}  // namespace tavrel::tools
