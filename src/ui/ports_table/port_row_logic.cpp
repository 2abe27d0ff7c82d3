// SPDX-License-Identifier: MIT
#include "port_row_logic.h"

#include <algorithm>

namespace tavrel {

QColor stateColor(TcpState state)
{
    switch (state) {
    case TcpState::listen:
        return QColor::fromRgba(0xFF9F7AEA);
    case TcpState::established:
        return QColor::fromRgba(0xFF63B3ED);
    case TcpState::timeWait:
    case TcpState::closeWait:
        return QColor::fromRgba(0xFF6F6790);
    case TcpState::none:
        return QColor::fromRgba(0xFFF6AD55);
    default:
        return QColor::fromRgba(0xFFA79FC0);
    }
}

QString rowKey(int generation, int index, quint32 pid)
{
    return QString::number(generation) + u':' + QString::number(index) + u':' + QString::number(pid);
}

int entranceDelayMs(int index)
{
    return 10 * std::clamp(index, 0, 24);
}

}  // namespace tavrel
