// SPDX-License-Identifier: MIT
#pragma once

// The kernel's socket tables over netlink sock_diag: dump requests (one for
// TCP of both families, one a family otherwise), answered in batches of
// inet_diag_msg records.

#include <cstdint>
#include <optional>
#include <span>

#include "socket_record.h"

namespace tavrel::native::linuxapi {

enum class DiagStatus {
    More,         // the batch was decoded (or was not ours to take); the dump goes on
    Done,         // NLMSG_DONE seen: the dump is complete
    Interrupted,  // the kernel flagged the dump inconsistent (NLM_F_DUMP_INTR)
    Failed,       // the kernel answered with an error, or the batch is malformed
};

// The sockets of one protocol, by family.
struct FamilyRecords {
    SocketRecords v4;
    SocketRecords v6;
};

// What one dump asked for: the sequence number every message of its answer
// carries, and the message type its records come in (SOCK_DIAG_BY_FAMILY, or
// TCPDIAG_GETSOCK for the dump of TCP sockets of both families).
struct DiagRequest {
    std::uint32_t sequence = 0;
    std::uint16_t recordType = 0;
    // Whether the dump asked for each TCP socket's statistics (INET_DIAG_INFO),
    // and so whether its records say what is known of their bytes.
    bool traffic = false;
};

// The TCP states a dump asks for: every state a connection or a listener can
// be in, TIME_WAIT and NEW_SYN_RECV included, but not CLOSE, nor the kernel's
// pseudo-state for sockets that are only bound (13, TCP_BOUND_INACTIVE since
// Linux 6.8), which it would list as CLOSE. /proc/net and Windows list
// neither, and a listener closing during the dump would be met twice, once
// listening and once closed. UDP sockets are all in CLOSE or ESTABLISHED, so
// their dumps ask for every state.
inline constexpr std::uint32_t ShownStates = ~(1u << 7 | 1u << 13);
inline constexpr std::uint32_t EveryState = ~0u;

// The value of the attribute of `type` after a record's fixed inet_diag_msg
// (`payload` at least that size); absent when the record has none, or when its
// attributes do not lie wholly inside it.
std::optional<std::span<const std::uint8_t>> diagAttribute(std::span<const std::uint8_t> payload,
                                                           std::uint16_t type);

struct ByteCounts {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// The payload bytes a record's tcp_info (INET_DIAG_INFO) counts, whatever the
// socket's state; absent without one long enough to hold both counts.
std::optional<ByteCounts> tcpByteCounts(std::span<const std::uint8_t> payload);

// One inet_diag_msg record (at least its fixed size, then its attributes) as
// a SocketRecord. With `traffic`, a connection whose record carries a
// tcp_info long enough to hold both byte counts is counted; one without it,
// or with a shorter one (an older kernel), has noData; a socket in any other
// state is notApplicable.
SocketRecord decodeRecord(std::span<const std::uint8_t> payload, bool traffic = false);

// Decodes one datagram of a dump answer and appends its sockets to `out` by
// family. `senderPort` is the netlink port the datagram came from: only the
// kernel's (0) is taken. Messages of another sequence number and records of
// other families are skipped, never merged. Unless More or Done, nothing of
// this datagram is appended.
DiagStatus decodeDiagBatch(std::span<const std::uint8_t> datagram, std::uint32_t senderPort,
                           const DiagRequest& request, FamilyRecords& out);

enum class DumpResult {
    Complete,          // `out` holds the whole table
    Unavailable,       // netlink or sock_diag is closed to us, or the dump failed: ask elsewhere
    Interrupted,       // the table changed under every dump we tried
    OutOfDescriptors,  // no socket to ask with: EMFILE, ENFILE
    OutOfMemory,       // ENOMEM, ENOBUFS
};

enum class Families { v4, v6, both };

// Dumps every socket of `protocol` (IPPROTO_TCP, IPPROTO_UDP) of `families`
// into `out`, in the kernel's order. A dump the kernel flags as interrupted is
// thrown away and made again, a few times at most. Unless Complete, `out`
// holds nothing from this call. With `traffic`, a TCP dump also asks for each
// socket's statistics, for the byte counts of its connections.
DumpResult dumpSockets(std::uint8_t protocol, Families families, FamilyRecords& out,
                       bool traffic = false);

}  // namespace tavrel::native::linuxapi
