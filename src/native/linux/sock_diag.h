// SPDX-License-Identifier: MIT
#pragma once

// The kernel's socket tables over netlink sock_diag: one dump request per
// family and protocol, answered in batches of inet_diag_msg records.

#include <cstdint>
#include <span>

#include "socket_record.h"

namespace tavrel::native::linuxapi {

enum class DiagStatus {
    More,         // the batch was decoded (or was not ours to take); the dump goes on
    Done,         // NLMSG_DONE seen: the dump is complete
    Interrupted,  // the kernel flagged the dump inconsistent (NLM_F_DUMP_INTR)
    Failed,       // the kernel answered with an error, or the batch is malformed
};

// What one dump asked for: the family of its records and the sequence number
// every message of the answer carries.
struct DiagRequest {
    std::uint8_t family = 0;    // AF_INET or AF_INET6
    std::uint32_t sequence = 0;
};

// Decodes one datagram of a dump answer and appends its sockets to `out`.
// `senderPort` is the netlink port the datagram came from: only the kernel's
// (0) is taken. Messages of another sequence number and records of another
// family are skipped, never merged. Unless More or Done, nothing of this
// datagram is appended.
DiagStatus decodeDiagBatch(std::span<const std::uint8_t> datagram, std::uint32_t senderPort,
                           const DiagRequest& request, SocketRecords& out);

enum class DumpResult {
    Complete,     // `out` holds the whole table
    Unavailable,  // netlink or sock_diag is closed to us, or the dump failed: ask elsewhere
    Interrupted,  // the table changed under every dump we tried
};

// Dumps every socket of `family` (AF_INET, AF_INET6) and `protocol`
// (IPPROTO_TCP, IPPROTO_UDP) into `out`, in the kernel's order. A dump the
// kernel flags as interrupted is thrown away and made again, a few times at
// most. Unless Complete, `out` holds nothing from this call.
DumpResult dumpSockets(std::uint8_t family, std::uint8_t protocol, SocketRecords& out);

}  // namespace tavrel::native::linuxapi
