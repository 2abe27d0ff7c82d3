// SPDX-License-Identifier: MIT
#pragma once

// How the two actions on the machine ended: ending a process and closing one
// connection. A header of its own so that the layers above can name the
// outcomes without the native functions behind them.

namespace tavrel::native {

enum class TerminateOutcome {
    terminated,
    notFound,        // no process has that pid (any more)
    accessDenied,    // the system refused, or something else failed
    notSameProcess,  // the pid names a process other than the one expected
    refused,         // pid 0 to 4, or a pid no process can have: nothing was asked
};

enum class CloseOutcome {
    closed,        // the connection is gone
    accessDenied,  // the program lacks the rights (administrator; CAP_NET_ADMIN on Linux)
    notFound,      // no such connection any more
    notSupported,  // the system cannot close it (or failed for a reason of its own)
};

}  // namespace tavrel::native
