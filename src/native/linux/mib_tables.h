// SPDX-License-Identifier: MIT
#pragma once

// Kernel sockets written as the extended MIB tables, in the row layouts of
// socket_tables_layout.h that the table decoder reads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "socket_record.h"

namespace tavrel::native::linuxapi {

enum class TableKind { TcpV4, TcpV6, UdpV4, UdpV6 };

// Row strides of MIB_TCPROW_OWNER_PID, MIB_TCP6ROW_OWNER_PID,
// MIB_UDPROW_OWNER_PID and MIB_UDP6ROW_OWNER_PID.
std::size_t rowStride(TableKind kind);

// The MIB_TCP_STATE number of a Linux TCP state; 0 for a state Linux does not
// define.
std::uint32_t mibTcpState(std::uint8_t linuxState);

// The table bytes of `records`, `pids[i]` owning `records[i]`.
std::vector<std::uint8_t> encodeTable(TableKind kind, const SocketRecords& records,
                                      std::span<const std::uint32_t> pids);

}  // namespace tavrel::native::linuxapi
