// SPDX-License-Identifier: MIT
#pragma once

// SetTcpEntry of "iphlpapi.dll" on Linux: a MIB_TCPROW with the delete-TCB
// state becomes a SOCK_DESTROY request over netlink sock_diag for exactly that
// IPv4 4-tuple. The kernel then aborts the socket as tcp_abort() does: its own
// end reports ECONNABORTED, a reset goes to the peer, and the 4-tuple leaves
// the tables. It needs CAP_NET_ADMIN and a kernel built with
// CONFIG_INET_DIAG_DESTROY.
//
// Results: NO_ERROR; ERROR_INVALID_PARAMETER for a null row or any other
// state; ERROR_ACCESS_DENIED without CAP_NET_ADMIN; ERROR_NOT_FOUND when no
// socket has that 4-tuple; ERROR_NOT_SUPPORTED when the kernel cannot destroy
// sockets; ERROR_NOT_ENOUGH_MEMORY, ERROR_GEN_FAILURE for the rest.

#include <linux/inet_diag.h>
#include <linux/netlink.h>

#include <cstdint>
#include <optional>
#include <span>

#include "../native_api.h"

namespace tavrel::native::linuxapi {

SetTcpEntryFn SetTcpEntry;

struct DestroyRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

// The request for the connection a MIB_TCPROW names; absent when the row does
// not ask for the delete-TCB state.
std::optional<DestroyRequest> destroyRequestFor(const std::uint8_t* row, std::uint32_t sequence);

// The kernel's answer to the request with `sequence` in one datagram: 0 for
// success, else the errno it gave. Absent when the datagram holds no answer to
// that request.
std::optional<int> destroyAnswer(std::span<const std::uint8_t> datagram, std::uint32_t sequence);

// The Windows result code for an errno of the request (0 → NO_ERROR).
std::uint32_t resultCodeOf(int error);

}  // namespace tavrel::native::linuxapi
