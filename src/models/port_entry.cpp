// SPDX-License-Identifier: MIT
#include "port_entry.h"

#include <array>

namespace tavrel {

namespace {

struct StateInfo {
    quint32 code;
    const char* label;
};

// Indexed by TcpState.
constexpr std::array<StateInfo, 13> stateInfos{{
    {1, "CLOSED"},
    {2, "LISTENING"},
    {3, "SYN_SENT"},
    {4, "SYN_RCVD"},
    {5, "ESTABLISHED"},
    {6, "FIN_WAIT1"},
    {7, "FIN_WAIT2"},
    {8, "CLOSE_WAIT"},
    {9, "CLOSING"},
    {10, "LAST_ACK"},
    {11, "TIME_WAIT"},
    {12, "DELETE_TCB"},
    {0, nullptr},  // none: the em dash
}};

}  // namespace

QString label(PortProtocol protocol)
{
    return protocol == PortProtocol::tcp ? QStringLiteral("TCP") : QStringLiteral("UDP");
}

QString label(TcpState state)
{
    const char* text = stateInfos[std::size_t(state)].label;
    return text ? QString::fromLatin1(text) : missingText;
}

quint32 code(TcpState state)
{
    return stateInfos[std::size_t(state)].code;
}

TcpState tcpStateFromCode(quint32 code)
{
    for (std::size_t i = 0; i < stateInfos.size(); ++i) {
        if (stateInfos[i].code == code)
            return TcpState(i);
    }
    return TcpState::none;
}

}  // namespace tavrel
