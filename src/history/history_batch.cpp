// SPDX-License-Identifier: MIT
#include "history/history_batch.h"

#include "query/scan_update.h"

namespace tavrel::history {

// Packs a scan and its comparison into one batch; changes.sincePrevious decides whether
// changes.added or the whole entry list counts as opened.
HistoryBatch batchOf(const ScanChanges& changes, const PortEntryList& entries, qint64 at)
{
    HistoryBatch batch;
    batch.at = at;
    batch.opened = changes.sincePrevious ? changes.added : entries;
    batch.closed = changes.closed;
    batch.current = entries;
    return batch;
}

}  // namespace tavrel::history
