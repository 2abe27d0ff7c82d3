// SPDX-License-Identifier: MIT
#pragma once

// The text socket tables /proc/net/{tcp,tcp6,udp,udp6}: the fallback for
// kernels without sock_diag (or where netlink is closed to us).

#include <string>
#include <string_view>

#include "socket_record.h"

namespace tavrel::native::linuxapi {

// Parses a whole table file: the heading line, then one socket a line.
// `ipV6` selects the 32-hex-digit address form. Lines that do not parse are
// skipped, so a truncated last line costs only that socket.
void parseProcNet(std::string_view text, bool ipV6, SocketRecords& out);

enum class ProcNetRead {
    Ok,
    Missing,     // the file does not exist: the kernel has no such family
    Unreadable,  // any other failure
};

// Reads `path` (e.g. "/proc/net/tcp6") and parses it into `out`.
ProcNetRead readProcNet(const std::string& path, bool ipV6, SocketRecords& out);

}  // namespace tavrel::native::linuxapi
