// SPDX-License-Identifier: MIT
#pragma once

// Closing one TCP connection without ending its process: the system drops the
// connection's control block, which resets it towards the peer.
// - A row with a socket cookie (our Linux layer) names the very socket the
//   scan saw: DestroyTcpSocket drops that socket, of either family, and no
//   other — when it has gone, the close finds nothing, even if another socket
//   (a listener, a new connection from the same ports) has its addresses now.
// - A row without one (Windows) goes to SetTcpEntry with the delete-TCB state,
//   which matches only connections, never a listener, and takes IPv4 rows only.

#include "win32_ports.h"

namespace tavrel::native {

// Whether a socket is a connection this function can close.
enum class CloseSupport {
    supported,       // TCP with a remote end, over IPv4 or with a socket cookie
    notAConnection,  // UDP, a listener, or no remote end
    ipV6,            // a connection without a cookie over IPv6: SetTcpEntry takes IPv4 rows only
};

// TCP, not listening, with a remote port: a socket that talks to a peer.
bool hasRemoteEnd(const RawSocketRow& row);

CloseSupport closeSupport(const RawSocketRow& row);

// Closes the connection the row names: by its cookie where it has one, else by
// its addresses and ports (state and pid are not looked at). A row that is not
// supported gives notSupported without a system call. Throws NativeError when
// the system function cannot be resolved.
CloseOutcome closeTcpConnection(const RawSocketRow& row);

}  // namespace tavrel::native
