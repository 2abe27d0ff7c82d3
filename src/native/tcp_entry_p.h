// SPDX-License-Identifier: MIT
#pragma once

// The logic behind closeTcpConnection(), over the SetTcpEntry function that it
// takes as a parameter, so that tests can hand it fakes.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "native_api.h"
#include "tcp_entry.h"

namespace tavrel::native {

using TcpRowBytes = std::array<std::uint8_t, TcpRowSize>;

// Dotted-quad text as the address field holds it: the first number in the
// lowest byte. Four decimal numbers of 1 to 3 digits, each at most 255, and
// nothing else.
std::optional<std::uint32_t> parseIpV4(std::string_view text);

// Compressed or full IPv6 text as the address field holds it, with an
// optional "%scope": its 16 bytes in network order and the scope id. Absent
// for anything else (a dotted IPv4 tail included: the tables never print one).
struct IpV6Address {
    std::array<std::uint8_t, 16> bytes{};
    std::uint32_t scopeId = 0;
};
std::optional<IpV6Address> parseIpV6(std::string_view text);

// The socket a row with a cookie names; absent without a cookie or when an
// address is not text of the row's family.
std::optional<TcpSocketId> socketIdFor(const RawSocketRow& row);

// The MIB_TCPROW that asks the system to drop the row's connection; absent
// when an address is not IPv4 text.
std::optional<TcpRowBytes> deleteRowFor(const RawSocketRow& row);

// The outcome a SetTcpEntry result stands for.
CloseOutcome closeOutcomeOf(std::uint32_t result);

// The bound functions the close uses; `destroyTcpSocket` may be empty where
// the system has no such export.
struct CloseFunctions {
    std::function<SetTcpEntryFn> setTcpEntry;
    std::function<DestroyTcpSocketFn> destroyTcpSocket;
};

CloseOutcome closeTcpConnection(const CloseFunctions& functions, const RawSocketRow& row);
// Where the system has SetTcpEntry alone.
CloseOutcome closeTcpConnection(const std::function<SetTcpEntryFn>& setTcpEntry,
                                const RawSocketRow& row);

}  // namespace tavrel::native
