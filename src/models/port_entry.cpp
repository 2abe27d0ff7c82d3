// SPDX-License-Identifier: MIT
#include "port_entry.h"

#include <QMetaEnum>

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

template <typename Enum>
QString enumText(const char* typeName, Enum value)
{
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    return QLatin1String(typeName) + u'.' + QLatin1String(meta.valueToKey(int(value)));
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

QString toString(PortProtocol protocol) { return enumText("PortProtocol", protocol); }
QString toString(TcpState state) { return enumText("TcpState", state); }
QString toString(SortColumn column) { return enumText("SortColumn", column); }

QString endpointText(const QString& address, quint16 port)
{
    if (address.isEmpty())
        return missingText;
    const QString portText = QString::number(port);
    if (address.contains(u':'))
        return u'[' + address + QStringLiteral("]:") + portText;
    return address + u':' + portText;
}

QString PortEntry::localEndpoint() const
{
    return endpointText(localAddress, localPort);
}

QString PortEntry::remoteEndpoint() const
{
    if (protocol == PortProtocol::udp)
        return missingText;
    return endpointText(remoteAddress, remotePort);
}

QString PortEntry::protocolLabel() const
{
    return isIpV6 ? label(protocol) + QStringLiteral("v6") : label(protocol);
}

QString PortEntry::searchIndex() const
{
    QString index;
    index.reserve(96 + processName.size() + (processPath ? processPath->size() : 0));
    index += protocolLabel();
    index += u' ';
    index += localEndpoint();
    index += u' ';
    index += remoteEndpoint();
    index += u' ';
    index += label(state);
    index += u' ';
    index += QString::number(pid);
    index += u' ';
    index += processName;
    index += u' ';
    if (processPath)
        index += *processPath;
    index += u' ';
    index += services.join(u' ');
    return index.toLower();
}

}  // namespace tavrel
