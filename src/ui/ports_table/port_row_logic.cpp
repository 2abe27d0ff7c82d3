// SPDX-License-Identifier: MIT
#include "port_row_logic.h"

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

QString rowKey(int generation, int index, quint32 pid)
{
    return QString::number(generation) + u':' + QString::number(index) + u':' + QString::number(pid);
}

int entranceDelayMs(int index)
{
    return 10 * std::clamp(index, 0, 24);
}

}  // namespace tavrel
