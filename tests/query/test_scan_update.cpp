// SPDX-License-Identifier: MIT
// What a scan's worker prepares for the event loop.
#include <gtest/gtest.h>

#include "fake_scanner.h"
#include "query/scan_update.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

QList<quint16> portsOf(const PortEntryList& entries)
{
    QList<quint16> ports;
    for (const PortEntryPtr& e : entries)
        ports.append(e->localPort);
    return ports;
}

}  // namespace

TEST(ScanUpdate, VisibleListIsTheWorkersWhileTheQueryHoldsAndANewPassOtherwise)
{
    const PortEntryList entries{tcpEntry(443, 20), udpEntry(53, 30), tcpEntry(22, 10).v6()};
    ViewQuery query;
    query.column = SortColumn::pid;
    const ScanUpdate update = updateScan(entries, query);
    ASSERT_EQ(update.index->entries(), entries);
    EXPECT_EQ(update.index->counts().total, 3);
    EXPECT_EQ(portsOf(update.visible), (QList<quint16>{22, 443, 53}));

    // The same query: the loop takes the list as it is, without a pass.
    const PortEntryList same = visibleFor(update, query);
    EXPECT_EQ(same.constData(), update.visible.constData());

    ViewQuery other = query;
    other.text = normalizedQuery(QStringLiteral(" TCP"));
    other.ascending = false;
    EXPECT_EQ(portsOf(visibleFor(update, other)), (QList<quint16>{443, 22}));
}
