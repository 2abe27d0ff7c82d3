// SPDX-License-Identifier: MIT
#include "port_row_logic.h"

#include <QStringBuilder>

#include <algorithm>

#include "query/visible_text.h"
#include "theme/palette.h"

namespace tavrel {

// Turns the fields of an entry into what its row displays, keeping no state between calls. The
// cell texts pass through visibleText, the services one by one before they are joined, while
// rowKey does without it because it serves to tell rows apart.
QColor stateColor(TcpState state)
{
    switch (state) {
    case TcpState::listen:
        return QColor::fromRgba(palette::secondViolet);
    case TcpState::established:
        return QColor::fromRgba(palette::blue);
    case TcpState::timeWait:
    case TcpState::closeWait:
        return QColor::fromRgba(palette::mutedText);
    case TcpState::none:
        return QColor::fromRgba(palette::orange);
    default:
        return QColor::fromRgba(palette::softText);
    }
}

QString localAddressCellText(const PortEntry& entry)
{
    return visibleText(entry.localAddress);
}

QString remoteEndpointCellText(const PortEntry& entry)
{
    return visibleText(entry.remoteEndpoint());
}

QString processCellText(const PortEntry& entry)
{
    return visibleText(entry.processName);
}

QString servicesCellText(const PortEntry& entry)
{
    QStringList shown;
    shown.reserve(entry.services.size());
    for (const QString& service : entry.services)
        shown.append(visibleText(service));
    return shown.join(QStringLiteral(", "));
}

// Under generation 3, remote port 443 and pid 812 give a key from "3:" to ":443 812". State and
// traffic are left out, so their changes keep the key.
QString rowKey(int generation, const PortEntry& entry)
{
    // The socket's identity: protocol and family, both ends, pid.
    return QString::number(generation) % u':' % entry.protocolLabel() % u' ' % entry.localEndpoint() %
           u' ' % entry.remoteAddress % u':' % QString::number(entry.remotePort) % u' ' %
           QString::number(entry.pid);
}

int entranceDelayMs(int index)
{
    // Index 7 waits 70 ms; a negative index counts as 0.
    return 10 * std::clamp(index, 0, 24);
}

}  // namespace tavrel
