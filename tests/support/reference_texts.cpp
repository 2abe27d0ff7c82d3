// SPDX-License-Identifier: MIT
#include "reference_texts.h"

#include <QHash>
#include <QMetaEnum>

#include <algorithm>

#include "query/entry_text.h"
#include "query/scan_index.h"

namespace tavrel::test {

namespace {

// Builds the text from the enum's meta-object, so the type must be registered with Qt. A value
// with no enumerator has no key and yields just the prefix, such as "TcpState.".
template <typename Enum>
QString enumText(const char* typeName, Enum value)
{
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    return QLatin1String(typeName) + u'.' + QLatin1String(meta.valueToKey(int(value)));
}

// Needs only operator< and returns exactly -1, 0 or 1, so a caller can reverse the order by
// negating it.
template <typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Chosen over the template for QString; it compares case-sensitively by UTF-16 code unit, not by
// locale.
int threeWay(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

QString toString(PortProtocol protocol) { return enumText("PortProtocol", protocol); }
QString toString(TcpState state) { return enumText("TcpState", state); }
QString toString(SortColumn column) { return enumText("SortColumn", column); }

QString searchIndexOf(const PortEntry& entry)
{
    std::u16string text;
    EntryTextWriter().appendSearchIndex(text, entry);
    return QString::fromStdU16String(text);
}

int compareEntries(const PortEntry& a, const PortEntry& b, SortColumn column, bool ascending)
{
    int c = 0;
    switch (column) {
    case SortColumn::protocol: c = threeWay(a.protocolLabel(), b.protocolLabel()); break;
    case SortColumn::localPort: c = threeWay(a.localPort, b.localPort); break;
    case SortColumn::localAddress: c = threeWay(a.localAddress, b.localAddress); break;
    case SortColumn::remote: c = threeWay(a.remoteEndpoint(), b.remoteEndpoint()); break;
    // States rank by their label's text, not by enumerator value.
    case SortColumn::state: c = threeWay(label(a.state), label(b.state)); break;
    case SortColumn::pid: c = threeWay(a.pid, b.pid); break;
    // Lower-casing both names makes "Nginx" and "nginx" tie, which leaves the order to port and
    // pid.
    case SortColumn::process: c = threeWay(a.processName.toLower(), b.processName.toLower()); break;
    }
    // Only the column's key is reversed: descending by localPort, 80 against 443 gives -1,
    // returned as 1, so 443 comes first.
    if (c != 0)
        return ascending ? c : -c;
    if (const int byPort = threeWay(a.localPort, b.localPort); byPort != 0)
        return byPort;
    // Zero does not mean equal entries: they may still differ in a field not compared here.
    return threeWay(a.pid, b.pid);
}

PortEntryList sortedEntries(const PortEntryList& entries, SortColumn column, bool ascending)
{
    ViewQuery query;
    query.column = column;
    query.ascending = ascending;
    const ScanIndex scan(entries);
    return deriveVisible(scan, query, wholeOrder(scan, column, ascending)).entries;
}

PortEntryList filteredEntries(const PortEntryList& entries, ViewQuery query)
{
    const ScanIndex scan(entries);
    VisibleList kept = deriveVisible(scan, query, wholeOrder(scan, query.column, query.ascending));
    // Positions index `entries`, so ascending order restores the scan's: {4, 0, 2} becomes {0, 2,
    // 4}, whatever column the query sorts by.
    std::sort(kept.positions.begin(), kept.positions.end());
    PortEntryList inScanOrder;
    for (const quint32 position : kept.positions)
        inScanOrder.append(entries[position]);
    return inScanOrder;
}

}  // namespace tavrel::test
