// SPDX-License-Identifier: MIT
#pragma once

// One scan of the machine: the socket tables joined with their owning processes,
// run on a background worker that shares nothing with the event loop.

#include <QFuture>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/port_entry.h"
#include "native/win32_ports.h"
#include "services/scanner.h"

class QThreadPool;

namespace tavrel {

// The native reads one scan makes; the system's by default, fixed data in tests.
struct NativeReads {
    std::function<std::vector<native::RawSocketRow>()> readSocketTables;
    std::function<native::ProcessNames()> readProcessNames;
    std::function<native::ServicesByPid()> readServicesByPid;
    std::function<std::optional<std::u16string>(std::int64_t pid)> readProcessPath;
    std::function<bool()> isElevated;

    static NativeReads system();
};

// The collect step of a scan, run on the calling thread. Throws what the native
// layer throws (native::NativeError).
ScanResult collect(const NativeReads& reads = NativeReads::system());

// The display name of a process: its listed name, else the fixed names of the
// idle and system processes, else "Неизвестно (PID n)".
QString resolveName(quint32 pid, const native::ProcessNames& names);

// Ends a process on a worker of its own; false when it could not be ended.
QFuture<bool> killProcess(qint64 pid);

class PortScanner final : public Scanner {
public:
    explicit PortScanner(NativeReads reads = NativeReads::system());
    // Waits for a scan still running on the scanner's workers.
    ~PortScanner() override;
    // A native error fails the future with a ScanError carrying its text.
    QFuture<ScanResult> scan() override;
    QFuture<bool> killProcess(qint64 pid) override;

private:
    NativeReads m_reads;
    std::unique_ptr<QThreadPool> m_pool;
};

}  // namespace tavrel
