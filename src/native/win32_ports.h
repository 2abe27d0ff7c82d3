// SPDX-License-Identifier: MIT
#pragma once

// The system's socket tables and process information, read through the lazily
// bound system functions. Every function here runs on a background worker.
// A failed system call gives an empty or absent result; only a library or
// export that cannot be resolved, or native memory that cannot be allocated,
// throws NativeError.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "outcomes.h"
#include "system_library.h"

namespace tavrel::native {

// What a scan knows of the bytes a socket carried.
enum class TrafficStatus : std::uint8_t {
    notAsked,        // the scan did not ask for them
    counted,         // the system's own counts are in the row
    notApplicable,   // the system keeps no counts for such a socket (UDP, a listener, TIME_WAIT)
    noData,          // the source gives none: an older kernel, /proc/net, a missing function
    needsElevation,  // Windows counts a connection only once an elevated administrator enabled it
};

// One decoded row of a socket table.
struct RawSocketRow {
    bool isTcp = false;
    bool isIpV6 = false;
    std::string localAddress;   // dotted IPv4, or IPv6 text with an optional "%scope"
    std::uint16_t localPort = 0;
    std::string remoteAddress;  // empty for UDP rows
    std::uint16_t remotePort = 0;
    std::uint32_t stateCode = 0;  // MIB_TCP_STATE; 0 for UDP rows
    std::uint32_t pid = 0;
    // The system's own name of this TCP socket for its whole life, where it
    // gives one (the sock_diag cookie on Linux); 0 where it does not (Windows,
    // UDP, Linux's /proc/net fallback).
    std::uint64_t socketCookie = 0;
    // The payload bytes of a TCP connection since it opened (Linux) or since
    // counting was enabled for it (Windows); both 0 unless `traffic` is counted.
    TrafficStatus traffic = TrafficStatus::notAsked;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;

    bool operator==(const RawSocketRow&) const = default;
};

using ProcessNames = std::unordered_map<std::uint32_t, std::u16string>;
using ProcessParents = std::unordered_map<std::uint32_t, std::uint32_t>;

// One walk of the process list: names, and the parent each process was
// started by (the parent may have ended since, its pid even been reused).
struct ProcessList {
    ProcessNames names;
    ProcessParents parents;
};

// What one open of a process tells about it, each part absent when it cannot
// be read. The start time is FILETIME ticks: 100 ns since 1601-01-01 UTC.
struct ProcessFacts {
    std::optional<std::u16string> commandLine;
    std::optional<std::u16string> user;  // "DOMAIN\name", or the name alone without a domain
    std::optional<std::uint64_t> startTime;
    bool imageDeleted = false;  // the executable file no longer exists under any name

    bool operator==(const ProcessFacts&) const = default;
};

using ServicesByPid = std::unordered_map<std::uint32_t, std::vector<std::u16string>>;

// The four socket tables, in the order a scan reads them.
enum class SocketTable { tcpV4, tcpV6, udpV4, udpV6 };
inline constexpr std::size_t SocketTableCount = 4;

// "TCP IPv4", "TCP IPv6", "UDP IPv4", "UDP IPv6".
const char* tableName(SocketTable table);

// One read of the socket tables: the rows of the tables that could be read,
// and the tables that could not (the system refused, never settled on a size,
// or ran out of memory) — so that no rows never stands for "could not look".
struct SocketTables {
    std::vector<RawSocketRow> rows;
    std::vector<SocketTable> unreadTables;  // in table order

    bool nothingRead() const { return unreadTables.size() == SocketTableCount; }
};

// What a read of the socket tables asks for besides the rows themselves.
struct TableReadOptions {
    // The byte counts of TCP connections; asking costs, so only while shown.
    bool traffic = false;
};

// TCP IPv4, TCP IPv6, UDP IPv4, UDP IPv6, each table in the system's order.
SocketTables readSocketTables(const TableReadOptions& options = {});

// Every running process id → its executable file name.
ProcessNames readProcessNames();

// Names and parents from one walk of the process list.
ProcessList readProcessList();

// The full image path of one process; absent for pid <= 0 or when unreadable.
std::optional<std::u16string> readProcessPath(std::int64_t pid);

// The command line, user, start time and image state of one process, read
// through one handle; nothing for pid <= 0.
ProcessFacts readProcessFacts(std::int64_t pid);

// The account of the Unix user numbered `uid` (the owner a close notice
// names), in the form readProcessFacts gives a process's user; absent where
// the system has no such user or no Unix users at all.
std::optional<std::u16string> readUnixUserName(std::uint32_t uid);

// The start time alone; absent for pid <= 0 or when unreadable.
std::optional<std::uint64_t> readProcessStartTime(std::int64_t pid);

// Process id → the key names of the services running in it, in the service
// manager's order.
ServicesByPid readServicesByPid();

// True when the program runs with administrator rights; false on any error.
bool isElevated();

// Ends a process (exit code 1) without waiting for it. The process is opened
// once; when `expectedStartTime` is given, it is ended only if its start time,
// read through that handle, is the same, and then through that handle.
TerminateOutcome terminateProcess(std::int64_t pid,
                                  std::optional<std::uint64_t> expectedStartTime);

}  // namespace tavrel::native
