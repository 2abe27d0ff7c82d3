// SPDX-License-Identifier: MIT
#pragma once

// The text socket tables /proc/net/{tcp,tcp6,udp,udp6}: the fallback for
// kernels without sock_diag (or where netlink is closed to us).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "socket_record.h"

namespace tavrel::native::linuxapi {

// Parses a whole table file: the heading line, then one socket a line.
// `ipV6` selects the 32-hex-digit address form. Lines that do not parse are
// skipped, so a truncated last line costs only that socket.
void parseProcNet(std::string_view text, bool ipV6, SocketRecords& out);

enum class ProcNetRead {
    Ok,
    Missing,     // the file does not exist
    Unreadable,  // any other failure
};

// Reads `path` (e.g. "/proc/net/tcp6") and parses it into `out`.
ProcNetRead readProcNet(const std::string& path, bool ipV6, SocketRecords& out);

// True when this kernel has no IPv6 at all (built without it, or booted with
// ipv6.disable=1): it then has no IPv6 settings under /proc/sys/net while it
// has IPv4 ones. A missing IPv6 table means an empty one only then; anywhere
// else a missing table is one that could not be read (/proc not mounted,
// or hidden from us).
bool kernelWithoutIpV6();

// The kernel's counts of TCP and UDP sockets, as /proc/net/sockstat and
// sockstat6 print them: in use, allocated, orphaned, in TIME_WAIT (memory use,
// which moves with traffic, left out). A socket opened, bound, closed or
// entering TIME_WAIT moves one of them, so two equal readings say that, as
// near as the kernel tells cheaply, the four tables are still what they were.
using SocketCounts = std::vector<std::uint64_t>;

// The counts of the TCP, UDP, TCP6 and UDP6 lines of one sockstat text, in
// the order they appear; lines and fields that do not parse are left out.
void parseSocketCounts(std::string_view text, SocketCounts& out);

// Both files read and parsed; absent when either cannot be read.
std::optional<SocketCounts> readSocketCounts();

}  // namespace tavrel::native::linuxapi
