// SPDX-License-Identifier: MIT
#pragma once

// The texts a copy of the selected socket puts on the clipboard, and the one
// notification that follows every copy (the row menu's and the panel's alike).

#include <QString>

#include <optional>

#include "models/port_entry.h"

namespace tavrel {

enum class CopyKind { localAddress, remoteAddress, pid, path, row, summary };

// The text of that kind; none when the entry has nothing of it (no remote
// end, no path). Values are copied as they are, not as the table spells out
// hidden characters: a copied path must name the file. A path whose bytes did
// not decode names no file, so it is not offered. The row is its cells as the
// table shows them; the summary is the panel's (summaryText).
std::optional<QString> copyText(const PortEntry& entry, CopyKind kind);

// The notification after a copy the clipboard took.
QString copiedNotice();

}  // namespace tavrel
