// SPDX-License-Identifier: MIT
#pragma once

// One kernel socket as both of our sources (sock_diag and /proc/net) describe
// it, before it becomes a MIB row.

#include <array>
#include <cstdint>
#include <vector>

namespace tavrel::native::linuxapi {

struct SocketRecord {
    std::array<std::uint8_t, 16> localAddress{};   // network order; IPv4 in the first 4 bytes
    std::array<std::uint8_t, 16> remoteAddress{};
    std::uint16_t localPort = 0;                   // host order
    std::uint16_t remotePort = 0;
    std::uint8_t state = 0;                        // Linux TCP state number (TCP_ESTABLISHED = 1, ...)
    std::uint32_t interfaceIndex = 0;              // bound device; 0 when unknown
    std::uint64_t inode = 0;                       // 0 for sockets no file refers to (TIME_WAIT, orphans)
    // The kernel's own name of this socket for its whole life (sock_diag's
    // cookie); 0 where the source gives none (/proc/net).
    std::uint64_t cookie = 0;
    // What is known of the payload bytes of a TCP connection: one of the
    // RowTraffic* numbers of native_api.h, and both counts where counted.
    std::uint32_t traffic = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
};

using SocketRecords = std::vector<SocketRecord>;

// Drops every record of a socket already listed before it, keeping the first.
// The kernel walks its socket hashes in pieces, so a socket that moves between
// buckets while a dump runs (a connection leaving SYN_RECV, say) can be met
// twice even by a dump that reports no interruption; the text tables are read
// in pieces too. A socket is its inode; one without an inode (TIME_WAIT, a
// request not yet accepted) is its pair of endpoints, which no other such
// socket shares at the same time.
void dropRepeatedSockets(SocketRecords& records);

// True for the Linux TCP states of a connection the kernel counts bytes for:
// SYN_SENT, SYN_RECV, ESTABLISHED, FIN_WAIT1/2, CLOSE_WAIT, CLOSING, LAST_ACK.
// Not for a listener, nor for TIME_WAIT or NEW_SYN_RECV, which are kept as
// small records without statistics.
bool countsBytes(std::uint8_t linuxState);

// Marks the TCP records of a source that gives no counts (/proc/net):
// noData for a connection, notApplicable for the rest.
void markUncounted(SocketRecords& records);

}  // namespace tavrel::native::linuxapi
