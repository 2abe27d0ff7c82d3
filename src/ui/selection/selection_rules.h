// SPDX-License-Identifier: MIT
#pragma once

// Which actions apply to the selected socket, and why not where one does not:
// the one place the table's row menu, the details panel and the window's keys
// ask. Every rule is a function of the entry and what the last scan says of
// it, so it is tested without a window.

#include <QString>

#include "details_panel/details_text.h"
#include "models/host_system.h"
#include "models/port_entry.h"
#include "services/connection_close.h"

namespace tavrel {

// The process can be ended: its owner is one visible process, not one of the
// system's (isSystemPid), and the last scan does not say it has gone. A socket
// that closed leaves its process to be ended; the kill itself checks the start
// time once more.
bool canTerminate(quint32 pid, Presence presence, HostSystem system = buildHostSystem());

// Why terminate is not offered; empty when it is, and for the system's own
// processes, whose disabled button says enough.
QString terminateBlockedHint(quint32 pid, Presence presence, HostSystem system = buildHostSystem());

// Why reveal is not offered; empty when it is.
QString revealBlockedHint(const PortEntry& entry, Presence presence);

// The close action's tooltip for the rule's answer (services/connection_close's
// closeBlock): what it does when it can, else why it cannot.
QString closeConnectionHint(CloseBlock block);

}  // namespace tavrel
