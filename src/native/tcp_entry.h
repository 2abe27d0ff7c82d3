// SPDX-License-Identifier: MIT
#pragma once

// Closing one TCP connection without ending its process: the system drops the
// connection's control block (SetTcpEntry with the delete-TCB state), which
// resets it towards the peer. The system's call takes an IPv4 row only, so
// connections over IPv6 cannot be closed this way.

#include "win32_ports.h"

namespace tavrel::native {

// Whether a socket is a connection this function can close.
enum class CloseSupport {
    supported,       // TCP over IPv4 with a remote end
    notAConnection,  // UDP, a listener, or no remote end
    ipV6,            // a connection, but the system's call takes IPv4 rows only
};

// TCP, not listening, with a remote port: a socket that talks to a peer.
bool hasRemoteEnd(const RawSocketRow& row);

CloseSupport closeSupport(const RawSocketRow& row);

// Closes the connection named by the row's protocol, family, addresses and
// ports (state and pid are not looked at). A row that is not supported gives
// notSupported without a system call. Throws NativeError when the system
// function cannot be resolved.
CloseOutcome closeTcpConnection(const RawSocketRow& row);

}  // namespace tavrel::native
