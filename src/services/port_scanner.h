// SPDX-License-Identifier: MIT
#pragma once

// One scan of the machine: the socket tables joined with their owning processes,
// run on a background worker that shares nothing with the event loop.

#include <QFuture>
#include <QHash>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/host_system.h"
#include "models/port_entry.h"
#include "native/port_names.h"
#include "native/win32_ports.h"
#include "services/connection_close.h"
#include "services/scanner.h"

class QThreadPool;

namespace tavrel {

class TrafficMeter;

// The native reads one scan makes; the system's by default, fixed data in tests.
struct NativeReads {
    std::function<native::SocketTables(const native::TableReadOptions&)> readSocketTables;
    std::function<native::ProcessList()> readProcessList;
    std::function<native::ServicesByPid()> readServicesByPid;
    std::function<std::optional<std::u16string>(std::int64_t pid)> readProcessPath;
    std::function<native::ProcessFacts(std::int64_t pid)> readProcessFacts;
    std::function<std::optional<std::uint64_t>(std::int64_t pid)> readProcessStartTime;
    std::function<bool()> isElevated;
    // The services file's port names; read once per run by the system's reads.
    std::function<const native::PortNames&()> readPortNames;

    static NativeReads system();
};

// The collect step of a scan, run on the calling thread. Throws what the native
// layer throws (native::NativeError), and a ScanError when not one socket table
// could be read.
// With `meter`, each counted connection gets its rate since the meter's
// previous read.
ScanResult collect(const NativeReads& reads = NativeReads::system(), const ScanRequest& request = {},
                   TrafficMeter* meter = nullptr);

// The names of the tables a read of the socket tables could not read, in table
// order; throws a ScanError when it could read none, since a scan that could not
// look must not say "no sockets".
QStringList unreadTableNames(const native::SocketTables& tables);

// The display name of a process: its listed name, else the fixed names of the
// idle and system processes, else "Неизвестно (PID n)". On Linux no process
// has pid 0: it stands for sockets whose owner cannot be seen, "Владелец
// неизвестен".
QString resolveName(quint32 pid, const native::ProcessNames& names,
                    HostSystem system = buildHostSystem());

// Ends a process on a worker of its own: the process with that pid and, when
// given, that start time (the one a scan saw), and no other.
QFuture<TerminateOutcome> killProcess(qint64 pid, std::optional<quint64> startTime);

class PortScanner final : public Scanner {
public:
    explicit PortScanner(NativeReads reads = NativeReads::system());
    // Waits for a scan still running on the scanner's workers.
    ~PortScanner() override;
    // A native error fails the future with a ScanError carrying its text.
    QFuture<ScanResult> scan(const ScanRequest& request) override;
    QFuture<TerminateOutcome> killProcess(qint64 pid, std::optional<quint64> startTime) override;
    QFuture<CloseOutcome> closeConnection(const PortEntryPtr& entry) override;
    bool isElevated() override;

private:
    NativeReads m_reads;
    std::shared_ptr<TrafficMeter> m_meter;
    std::unique_ptr<QThreadPool> m_pool;
};

}  // namespace tavrel
