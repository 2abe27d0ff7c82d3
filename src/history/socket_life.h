// SPDX-License-Identifier: MIT
#pragma once

// One socket's life as the history keeps it: the socket, its process as the
// scan that first saw it knew it, when it was first seen and when (and how)
// its end was seen.

#include <QString>
#include <QStringList>

#include <optional>

#include "models/port_entry.h"

namespace tavrel::history {

// How the end of a life was seen. The numbers are stored: never renumber.
enum class CloseSeen {
    scan = 0,          // a scan no longer found the socket
    kernelNotice = 1,  // the system said the socket closed
    programEnded = 2,  // the recording program ended (or died) without seeing it
};

struct SocketLife {
    qint64 id = 0;
    PortProtocol protocol = PortProtocol::tcp;
    bool isIpV6 = false;
    QString localAddress;
    quint16 localPort = 0;
    QString remoteAddress;
    quint16 remotePort = 0;
    qint64 openedAt = 0;                  // UTC, ms since 1970
    std::optional<qint64> closedAt;       // absent while open
    std::optional<CloseSeen> closeSeen;   // with closedAt
    TcpState state = TcpState::none;      // the last one seen
    quint32 pid = 0;
    std::optional<quint64> processStartTime;  // FILETIME ticks, as entries hold it
    QString processName;
    std::optional<QString> processPath;
    std::optional<QString> commandLine;
    std::optional<QString> user;
    QStringList services;
    std::optional<quint64> bytesReceived;  // at close, where the system counted them
    std::optional<quint64> bytesSent;
    quint64 socketCookie = 0;
};

// A life of `entry` opened at `openedAt`.
SocketLife lifeOf(const PortEntry& entry, qint64 openedAt);
// The entry a scan would have made of the life's socket and process, for the
// table's search text and for anything else that reads entries.
PortEntry entryOf(const SocketLife& life);

// The names the close kinds go by in exported documents.
QString closeSeenName(CloseSeen seen);

}  // namespace tavrel::history
