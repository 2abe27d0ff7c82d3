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

// The number of fields of an aggregate: the most values it can be
// brace-initialised from.
struct AnyField {
    template <typename T>
    operator T() const;
};

template <typename T, typename... Fields>
constexpr std::size_t fieldCount()
{
    if constexpr (requires { T{Fields{}..., AnyField{}}; })
        return fieldCount<T, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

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

bool sameContent(const PortEntry& a, const PortEntry& b)
{
    // A field added to PortEntry must be compared here too, or an entry whose
    // new field changed would be kept as if nothing had.
    static_assert(fieldCount<PortEntry>() == 21, "compare every field of PortEntry");
    return a.protocol == b.protocol && a.isIpV6 == b.isIpV6 && a.localPort == b.localPort &&
           a.remotePort == b.remotePort && a.state == b.state && a.pid == b.pid &&
           a.localAddress == b.localAddress && a.remoteAddress == b.remoteAddress &&
           a.processName == b.processName && a.processPath == b.processPath &&
           a.services == b.services && a.localPortName == b.localPortName &&
           a.remotePortName == b.remotePortName && a.commandLine == b.commandLine &&
           a.user == b.user && a.processStartTime == b.processStartTime &&
           a.parentPid == b.parentPid && a.parentName == b.parentName &&
           a.imageDeleted == b.imageDeleted && a.socketCookie == b.socketCookie &&
           a.traffic == b.traffic;
}

}  // namespace tavrel
