// SPDX-License-Identifier: MIT
#pragma once

// One socket of the local machine joined with its owning process, and the
// enumerations that go with it. Entries are made once per scan and never
// changed; they are shared by pointer and compared by identity.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "models/traffic.h"

namespace tavrel {

Q_NAMESPACE

enum class PortProtocol { tcp, udp };
Q_ENUM_NS(PortProtocol)

// In the order of the MIB_TCP_STATE numbering; `none` is no TCP state at all.
enum class TcpState {
    closed,
    listen,
    synSent,
    synReceived,
    established,
    finWait1,
    finWait2,
    closeWait,
    closing,
    lastAck,
    timeWait,
    deleteTcb,
    none,
};
Q_ENUM_NS(TcpState)

// The columns the visible list can be ordered by.
enum class SortColumn { protocol, localPort, localAddress, remote, state, pid, process, received, sent, rate };
Q_ENUM_NS(SortColumn)

QString label(PortProtocol protocol);
QString label(TcpState state);
// The state's number in the MIB_TCP_STATE numbering; 0 for `none`.
quint32 code(TcpState state);
// The first state whose code matches, `none` when none does.
TcpState tcpStateFromCode(quint32 code);

// The em dash: the one text for a missing value.
inline const QString missingText = QStringLiteral("\u2014");

struct PortEntry {
    PortProtocol protocol = PortProtocol::tcp;
    bool isIpV6 = false;
    QString localAddress;
    quint16 localPort = 0;
    QString remoteAddress;
    quint16 remotePort = 0;
    TcpState state = TcpState::none;
    quint32 pid = 0;
    QString processName;
    std::optional<QString> processPath;
    QStringList services;
    // The services file's names of the ports ("https"); empty when unnamed.
    // The remote one only for a TCP connection with a remote end.
    QString localPortName;
    QString remotePortName;
    // What the process's handle told; absent when it could not be read.
    std::optional<QString> commandLine;
    std::optional<QString> user;               // "DOMAIN\name", or the name alone
    std::optional<quint64> processStartTime;   // FILETIME ticks: 100 ns since 1601-01-01 UTC
    std::optional<quint32> parentPid;          // as the process list gave it
    QString parentName;                        // the parent's name; empty when unknown
    bool imageDeleted = false;                 // the executable no longer exists
    // The system's own name of the socket (the Linux sock_diag cookie), so an
    // action names the very socket the scan saw; 0 where there is none.
    quint64 socketCookie = 0;
    // The bytes a TCP connection carried, and how fast, as far as known.
    Traffic traffic;

    // The derived texts, made by the one writer of entry texts
    // (query/entry_text), which the search and the sort use as well.
    QString localEndpoint() const;
    // "—" for every UDP entry, whatever its remote fields hold.
    QString remoteEndpoint() const;
    // TCP, TCPv6, UDP or UDPv6.
    QString protocolLabel() const;
};

// Whether two entries hold the same value in every field. Entries are still
// compared by identity everywhere else; a scan uses this to keep the entry
// object of a socket that has not changed since the previous scan.
bool sameContent(const PortEntry& a, const PortEntry& b);

// Entries are immutable once made and compared by identity.
using PortEntryPtr = std::shared_ptr<const PortEntry>;
using PortEntryList = QList<PortEntryPtr>;

}  // namespace tavrel
