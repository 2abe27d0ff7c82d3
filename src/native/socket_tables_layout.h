// SPDX-License-Identifier: MIT
#pragma once

// The byte layouts of the extended socket tables with owner pids, as the
// system fills them on Windows x64: a 4-byte little-endian row count, then the
// rows back to back. Numbers are little-endian; addresses are their bytes in
// network order; a port field is 4 bytes wide with the port, in network order,
// in its first two bytes. The table decoder and our Linux encoder of the
// tables both read their offsets from here.

#include <cstddef>

namespace tavrel::native::mib {

// Offset of dwNumEntries, and where the first row begins.
inline constexpr std::size_t CountOffset = 0;
inline constexpr std::size_t HeaderSize = 4;

// The offset a row format gives a field it does not have.
inline constexpr std::size_t NoField = static_cast<std::size_t>(-1);

struct RowLayout {
    bool tcp;                   // the two TCP tables: remote end and state present
    bool ipV6;                  // 16-byte addresses with scope ids; else 4 bytes, no scope
    std::size_t stride;
    std::size_t state;          // dwState, MIB_TCP_STATE
    std::size_t localAddress;
    std::size_t localScopeId;
    std::size_t localPort;
    std::size_t remoteAddress;
    std::size_t remoteScopeId;
    std::size_t remotePort;
    std::size_t owningPid;

    constexpr std::size_t addressSize() const { return ipV6 ? 16 : 4; }
};

// MIB_TCPROW_OWNER_PID
inline constexpr RowLayout TcpV4Row{.tcp = true,
                                    .ipV6 = false,
                                    .stride = 24,
                                    .state = 0,
                                    .localAddress = 4,
                                    .localScopeId = NoField,
                                    .localPort = 8,
                                    .remoteAddress = 12,
                                    .remoteScopeId = NoField,
                                    .remotePort = 16,
                                    .owningPid = 20};

// MIB_TCP6ROW_OWNER_PID
inline constexpr RowLayout TcpV6Row{.tcp = true,
                                    .ipV6 = true,
                                    .stride = 56,
                                    .state = 48,
                                    .localAddress = 0,
                                    .localScopeId = 16,
                                    .localPort = 20,
                                    .remoteAddress = 24,
                                    .remoteScopeId = 40,
                                    .remotePort = 44,
                                    .owningPid = 52};

// MIB_UDPROW_OWNER_PID
inline constexpr RowLayout UdpV4Row{.tcp = false,
                                    .ipV6 = false,
                                    .stride = 12,
                                    .state = NoField,
                                    .localAddress = 0,
                                    .localScopeId = NoField,
                                    .localPort = 4,
                                    .remoteAddress = NoField,
                                    .remoteScopeId = NoField,
                                    .remotePort = NoField,
                                    .owningPid = 8};

// MIB_UDP6ROW_OWNER_PID
inline constexpr RowLayout UdpV6Row{.tcp = false,
                                    .ipV6 = true,
                                    .stride = 28,
                                    .state = NoField,
                                    .localAddress = 0,
                                    .localScopeId = 16,
                                    .localPort = 20,
                                    .remoteAddress = NoField,
                                    .remoteScopeId = NoField,
                                    .remotePort = NoField,
                                    .owningPid = 24};

}  // namespace tavrel::native::mib
