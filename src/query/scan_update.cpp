// SPDX-License-Identifier: MIT
#include "query/scan_update.h"

namespace tavrel {

ScanUpdate updateScan(PortEntryList entries, const ViewQuery& query)
{
    ScanUpdate update;
    update.index = std::make_shared<const ScanIndex>(std::move(entries));
    update.query = query;
    update.visible = deriveVisible(*update.index, query);
    return update;
}

PortEntryList visibleFor(const ScanUpdate& update, const ViewQuery& query)
{
    if (query == update.query)
        return update.visible;
    return deriveVisible(*update.index, query);
}

}  // namespace tavrel
