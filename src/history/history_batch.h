// SPDX-License-Identifier: MIT
#pragma once

// One scan's changes as the history writes them. Made on the scan's side
// from the comparison it has already made; holds the entries by their shared
// pointers, so handing a batch over copies no entry.

#include "models/port_entry.h"

namespace tavrel {
struct ScanChanges;
}

namespace tavrel::history {

struct HistoryBatch {
    qint64 at = 0;               // the scan's time, UTC ms since 1970
    PortEntryList opened;        // sockets new since the previous scan
    PortEntryList closed;        // the previous scan's entries gone from this one
    // Every entry of the scan: the writer's first batch of a run, and the
    // first after batches it could not keep, are read from this alone.
    PortEntryList current;
};

// The batch of a scan of `entries` compared as `changes` says; a scan with
// no previous one opens every entry.
HistoryBatch batchOf(const ScanChanges& changes, const PortEntryList& entries, qint64 at);

}  // namespace tavrel::history
