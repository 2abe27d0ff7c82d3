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

#include "system_library.h"

namespace tavrel::native {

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

    bool operator==(const RawSocketRow&) const = default;
};

using ProcessNames = std::unordered_map<std::uint32_t, std::u16string>;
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

// TCP IPv4, TCP IPv6, UDP IPv4, UDP IPv6, each table in the system's order.
SocketTables readSocketTables();

// Every running process id → its executable file name.
ProcessNames readProcessNames();

// The full image path of one process; absent for pid <= 0 or when unreadable.
std::optional<std::u16string> readProcessPath(std::int64_t pid);

// Process id → the key names of the services running in it, in the service
// manager's order.
ServicesByPid readServicesByPid();

// True when the program runs with administrator rights; false on any error.
bool isElevated();

// Ends a process (exit code 1) without waiting for it; false for pid <= 4 and
// whenever the system refuses.
bool terminateProcess(std::int64_t pid);

}  // namespace tavrel::native
