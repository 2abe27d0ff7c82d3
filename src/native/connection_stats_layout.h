// SPDX-License-Identifier: MIT
#pragma once

// The records of the per-connection extended statistics on Windows x64: the
// row naming a connection, and the data-transfer statistics with their
// collection switch. Numbers are little-endian; addresses are their bytes in
// network order; a port field is 4 bytes wide with the port, in network
// order, in its first two bytes.

#include <cstddef>
#include <cstdint>

namespace tavrel::native::estats {

// The kind of statistics asked for: data transfer (TcpConnectionEstatsData).
inline constexpr std::int32_t DataType = 1;
// The version of each record below.
inline constexpr std::uint32_t Version0 = 0;

// MIB_TCPROW: dwState, dwLocalAddr, dwLocalPort, dwRemoteAddr, dwRemotePort —
// the first 20 bytes of a MIB_TCPROW_OWNER_PID row, in the same order.
inline constexpr std::size_t TcpV4RowSize = 20;

// MIB_TCP6ROW: the state first, then the fields of a MIB_TCP6ROW_OWNER_PID row
// up to its state (local address, scope, port; remote address, scope, port).
inline constexpr std::size_t TcpV6RowSize = 52;
inline constexpr std::size_t TcpV6RowState = 0;
inline constexpr std::size_t TcpV6RowEndpoints = 4;
inline constexpr std::size_t TcpV6RowEndpointsSize = 48;

// TCP_ESTATS_DATA_RW_v0: one BOOLEAN, EnableCollection.
inline constexpr std::size_t DataRwSize = 1;
inline constexpr std::size_t DataRwEnableCollection = 0;

// TCP_ESTATS_DATA_ROD_v0: six ULONG64 counters, five ULONGs, ThruBytesAcked,
// RcvNxt and ThruBytesReceived, each ULONG64 on an 8-byte boundary.
// DataBytesOut counts every payload byte sent, retransmissions included;
// ThruBytesReceived the bytes received in order and acknowledged — the two
// counts the kernel gives as its bytes sent and bytes received.
inline constexpr std::size_t DataRodSize = 96;
inline constexpr std::size_t DataRodDataBytesOut = 0;
inline constexpr std::size_t DataRodThruBytesReceived = 88;

}  // namespace tavrel::native::estats
