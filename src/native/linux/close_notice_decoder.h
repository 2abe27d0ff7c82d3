// SPDX-License-Identifier: MIT
#pragma once

// The kernel's notices of destroyed sockets, as the sock_diag multicast groups
// carry them: one SOCK_DIAG_BY_FAMILY message a socket, an inet_diag_msg with
// INET_DIAG_PROTOCOL and, for TCP, the socket's final tcp_info.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "../native_api.h"

namespace tavrel::native::linuxapi {

// Decodes one datagram read from the destroy groups and appends a notice for
// each socket in it, without times (the reader stamps them). `senderPort` is
// the netlink port the datagram came from: any process may send to ours, but
// only the kernel's (0) is believed, and a datagram from elsewhere yields
// nothing. Returns how many messages of the datagram claimed to be notices
// but could not be read: too short, of another family, or without a protocol.
std::size_t decodeCloseNotices(std::span<const std::uint8_t> datagram, std::uint32_t senderPort,
                               std::vector<SocketCloseNotice>& out);

}  // namespace tavrel::native::linuxapi
