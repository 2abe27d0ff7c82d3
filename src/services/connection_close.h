// SPDX-License-Identifier: MIT
#pragma once

// Closing one connection of a scan without ending its process.

#include <QFuture>

#include "models/port_entry.h"
#include "native/tcp_entry.h"
#include "services/scanner.h"

namespace tavrel {


using native::CloseSupport;

// The socket-table row an entry was made from (its state by code; pid kept).
native::RawSocketRow socketRowOf(const PortEntry& entry);

// Whether the entry is a connection that can be closed, and if not, why.
CloseSupport closeSupport(const PortEntry& entry);

// Closes the entry's connection on a worker of its own. An entry that cannot
// be closed gives notSupported; a system function that cannot be resolved
// fails the future with a ScanError.
QFuture<CloseOutcome> closeConnection(PortEntryPtr entry);

}  // namespace tavrel
