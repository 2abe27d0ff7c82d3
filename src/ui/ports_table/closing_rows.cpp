// SPDX-License-Identifier: MIT
#include "closing_rows.h"

#include <QHash>

#include "query/socket_key.h"

namespace tavrel {

PortEntryList withClosingRows(const PortEntryList& shown, const PortEntryList& next,
                              const QSet<const PortEntry*>& closing)
{
    if (closing.isEmpty())
        return next;
    QHash<SocketKey, qsizetype> rowOfSocket;
    rowOfSocket.reserve(next.size());
    for (qsizetype row = 0; row < next.size(); ++row)
        rowOfSocket.insert(socketKey(*next[row]), row);  // a socket listed twice: its last row

    // The closing rows that follow each row of `next` (-1: before the first).
    QHash<qsizetype, PortEntryList> followers;
    qsizetype above = -1;
    for (const PortEntryPtr& entry : shown) {
        const auto found = rowOfSocket.constFind(socketKey(*entry));
        if (found != rowOfSocket.constEnd())
            above = found.value();
        else if (closing.contains(entry.get()))
            followers[above].append(entry);
    }
    if (followers.isEmpty())
        return next;

    PortEntryList rows;
    rows.reserve(next.size() + shown.size());
    rows.append(followers.value(-1));
    for (qsizetype row = 0; row < next.size(); ++row) {
        rows.append(next[row]);
        if (const auto more = followers.constFind(row); more != followers.constEnd())
            rows.append(more.value());
    }
    return rows;
}

}  // namespace tavrel
