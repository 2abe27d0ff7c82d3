// SPDX-License-Identifier: MIT
#pragma once

// The kernel's socket tables over netlink sock_diag: one dump request per
// family and protocol, answered in batches of inet_diag_msg records.

#include <cstdint>
#include <span>

#include "socket_record.h"

namespace tavrel::native::linuxapi {

enum class DiagStatus {
    More,    // the batch was decoded; the dump goes on
    Done,    // NLMSG_DONE seen: the dump is complete
    Failed,  // the kernel answered with an error, or the batch is malformed
};

// Decodes one datagram of a dump answer and appends its sockets to `out`.
// `family` is AF_INET or AF_INET6; records of any other family are skipped.
DiagStatus decodeDiagBatch(std::span<const std::uint8_t> datagram, std::uint8_t family,
                           SocketRecords& out);

// Dumps every socket of `family` (AF_INET, AF_INET6) and `protocol`
// (IPPROTO_TCP, IPPROTO_UDP) into `out`, in the kernel's order. False when
// netlink or sock_diag is unavailable or the dump failed; `out` then holds
// nothing from this call.
bool dumpSockets(std::uint8_t family, std::uint8_t protocol, SocketRecords& out);

}  // namespace tavrel::native::linuxapi
