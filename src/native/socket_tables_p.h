// SPDX-License-Identifier: MIT
#pragma once

// The logic behind readSocketTables(), over a table function and byte buffers,
// so that tests and fuzzers can drive it without the system. Not part of the
// public native API.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "native_api.h"
#include "native_memory.h"
#include "socket_traffic_p.h"
#include "win32_ports.h"

namespace tavrel::native {

// Anything with the contract of GetExtendedTcpTable/GetExtendedUdpTable.
using TableFunction = std::function<GetExtendedTableFn>;

// The size cell and the growing native buffer are given up to 6 calls to agree;
// the table's bytes come back as the caller's own copy. Absent when the system
// refuses or never settles on a size; an empty buffer when it has no table at
// all. Errors from the heap or the table function pass through, with every
// native block released.
std::optional<std::vector<std::uint8_t>> fetchTable(const TableFunction& tableFunction,
                                                    std::uint32_t addressFamily,
                                                    std::int32_t tableClass,
                                                    NativeHeap& heap = systemHeap());

// Anything with the contract of our Linux layer's GetTcpTableCookies.
using CookieFunction = std::function<GetTcpTableCookiesFn>;

// The four tables through the given table functions, each fetched and parsed
// in turn; a table that cannot be fetched is named in `unreadTables`. With a
// cookie function, each TCP row carries its cookie where the function gives
// exactly one a row. When `traffic` is asked, every row says what is known of
// its bytes: a TCP row what its source gives (noData for a connection whose
// source gives nothing), a UDP row notApplicable.
SocketTables readSocketTables(const TableFunction& tcpTable, const TableFunction& udpTable,
                              NativeHeap& heap = systemHeap(),
                              const CookieFunction& cookieFunction = {},
                              const TrafficSource& traffic = {});

// One table's bytes to rows, in the table's order. Malformed input never throws:
// only rows that lie wholly inside the buffer are decoded.
std::vector<RawSocketRow> parseTcpV4(std::span<const std::uint8_t> bytes);
std::vector<RawSocketRow> parseTcpV6(std::span<const std::uint8_t> bytes);
std::vector<RawSocketRow> parseUdpV4(std::span<const std::uint8_t> bytes);
std::vector<RawSocketRow> parseUdpV6(std::span<const std::uint8_t> bytes);

// The address field read little-endian; its bytes in memory order, dotted.
std::string formatIpV4(std::uint32_t value);

// The 16 bytes at `offset` as compressed lowercase IPv6 text, with "%scope" when
// the scope id is not 0. Empty text when the 16 bytes do not lie inside `bytes`.
std::string formatIpV6(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::uint32_t scopeId);

}  // namespace tavrel::native
