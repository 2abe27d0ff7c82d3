// SPDX-License-Identifier: MIT
#pragma once

// Closing one connection of a scan without ending its process.

#include <QFuture>

#include "models/host_system.h"
#include "models/port_entry.h"
#include "native/tcp_entry.h"
#include "services/scanner.h"

namespace tavrel {


using native::CloseSupport;

// The socket-table row an entry was made from (its state by code; pid kept).
native::RawSocketRow socketRowOf(const PortEntry& entry);

// Whether the entry is a connection the native close takes, and if not, why.
CloseSupport closeSupport(const PortEntry& entry);

// Why "Разорвать соединение" cannot be used on an entry; `none` when it can.
// The one rule for every place that offers it (the row menu, the details
// panel, the page's flow).
enum class CloseBlock {
    none,
    notAConnection,  // UDP, a listener, or no remote end
    gone,            // the socket is not in the last scan
    ipV6OnWindows,   // Windows' SetTcpEntry takes IPv4 rows only
    noSocketName,    // Linux: the scan read /proc/net, which names no socket
                     // exactly, so another socket with its addresses could be hit
    notElevated,     // Linux: destroying a socket takes CAP_NET_ADMIN (root)
};
CloseBlock closeBlock(const PortEntry& entry, bool present, bool elevated,
                      HostSystem system = buildHostSystem());

// Whether the entry's socket is among `processPorts` (the last scan's entries
// of its pid).
bool socketListed(const PortEntry& entry, const PortEntryList& processPorts);

// Closes the entry's connection on a worker of its own. An entry that cannot
// be closed gives notSupported; a system function that cannot be resolved
// fails the future with a ScanError.
QFuture<CloseOutcome> closeConnection(PortEntryPtr entry);

}  // namespace tavrel
