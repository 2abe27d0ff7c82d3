// SPDX-License-Identifier: MIT
#pragma once

// Dropping one TCP socket over netlink sock_diag (SOCK_DESTROY): the kernel
// aborts it as tcp_abort() does — its own end reports ECONNABORTED, a reset
// goes to the peer, and it leaves the tables. It needs CAP_NET_ADMIN and a
// kernel built with CONFIG_INET_DIAG_DESTROY.
//
// The kernel finds the socket of a request as it finds the socket of an
// arriving segment: when no connection has the endpoints, a listener on the
// local address and port answers instead. So a request always carries the
// socket's cookie, which the kernel checks before it destroys anything:
// - DestroyTcpSocket (our own export) takes the cookie the caller saw in the
//   socket tables, of IPv4 or IPv6 sockets;
// - SetTcpEntry of "iphlpapi.dll" takes a MIB_TCPROW with the delete-TCB
//   state, which names no cookie. As on Windows it closes a connection with
//   exactly that IPv4 4-tuple and never a listener: the socket is looked up
//   first and destroyed by its cookie only when it is that connection.
//
// Results: NO_ERROR; ERROR_INVALID_PARAMETER for a null row, any other state,
// or a socket without a cookie; ERROR_ACCESS_DENIED without CAP_NET_ADMIN;
// ERROR_NOT_FOUND when no socket is the one named; ERROR_NOT_SUPPORTED when
// the kernel cannot destroy sockets; ERROR_NOT_ENOUGH_MEMORY,
// ERROR_GEN_FAILURE for the rest.

#include <linux/inet_diag.h>
#include <linux/netlink.h>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "../native_api.h"
#include "socket_record.h"

namespace tavrel::native::linuxapi {

SetTcpEntryFn SetTcpEntry;
DestroyTcpSocketFn DestroyTcpSocket;

struct DiagSocketRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

// The socket a MIB_TCPROW names (cookie 0: none); absent when the row does not
// ask for the delete-TCB state.
std::optional<TcpSocketId> socketIdOfRow(const std::uint8_t* row);

// A request about one socket: SOCK_DESTROY (acknowledged) or SOCK_DIAG_BY_FAMILY
// (a lookup, answered with the socket's record). A cookie of 0 asks for no
// cookie check; absent for a family other than IPv4 and IPv6.
std::optional<DiagSocketRequest> socketRequest(std::uint16_t type, const TcpSocketId& socket,
                                               std::uint32_t sequence);

// The kernel's answer to the request with `sequence` in one datagram: 0 for
// success, else the errno it gave. Absent when the datagram holds no answer to
// that request.
std::optional<int> destroyAnswer(std::span<const std::uint8_t> datagram, std::uint32_t sequence);

// The answer to a lookup: the socket's record, or the errno the kernel gave.
using LookupAnswer = std::variant<SocketRecord, int>;
std::optional<LookupAnswer> lookupAnswer(std::span<const std::uint8_t> datagram,
                                         std::uint32_t sequence);

// Whether the socket a lookup found is the one asked for: the same four
// endpoints, and not a listener (which the kernel offers for a connection it
// does not have).
bool isTheSocketAskedFor(const SocketRecord& found, const TcpSocketId& asked);

// The Windows result code for an errno of the request (0 → NO_ERROR).
std::uint32_t resultCodeOf(int error);

}  // namespace tavrel::native::linuxapi
