// SPDX-License-Identifier: MIT
#include "port_row_logic.h"

#include <QStringBuilder>

#include <algorithm>

#include "theme/palette.h"

namespace tavrel {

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
    return entry.localAddress;
}

QString remoteEndpointCellText(const PortEntry& entry)
{
    return entry.remoteEndpoint();
}

QString processCellText(const PortEntry& entry)
{
    return entry.processName;
}

QString servicesCellText(const PortEntry& entry)
{
    return entry.services.join(QStringLiteral(", "));
}

QString rowKey(int generation, const PortEntry& entry)
{
    // The socket's identity: protocol and family, both ends, pid.
    return QString::number(generation) % u':' % entry.protocolLabel() % u' ' % entry.localEndpoint() %
           u' ' % entry.remoteAddress % u':' % QString::number(entry.remotePort) % u' ' %
           QString::number(entry.pid);
}

int entranceDelayMs(int index)
{
    return 10 * std::clamp(index, 0, 24);
}

}  // namespace tavrel
