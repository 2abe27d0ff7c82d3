// SPDX-License-Identifier: MIT
#include "history/socket_life.h"

namespace tavrel::history {

// Copies a socket and its process between a scan's entry and a kept life, and names the ways a
// close is seen. A life made here is still open: its id is 0, and its close time, close kind and
// byte counts are unset. The copies are written out field by field, so a field added to both types
// has to be added in both directions.
SocketLife lifeOf(const PortEntry& entry, qint64 openedAt)
{
    SocketLife life;
    life.protocol = entry.protocol;
    life.isIpV6 = entry.isIpV6;
    life.localAddress = entry.localAddress;
    life.localPort = entry.localPort;
    life.remoteAddress = entry.remoteAddress;
    life.remotePort = entry.remotePort;
    life.openedAt = openedAt;
    life.state = entry.state;
    life.pid = entry.pid;
    life.processStartTime = entry.processStartTime;
    life.processName = entry.processName;
    life.processPath = entry.processPath;
    life.commandLine = entry.commandLine;
    life.user = entry.user;
    life.services = entry.services;
    life.socketCookie = entry.socketCookie;
    return life;
}

// The life's id, times, close kind and byte counts are not carried over, so lifeOf() needs the
// opening time given again.
PortEntry entryOf(const SocketLife& life)
{
    PortEntry entry;
    entry.protocol = life.protocol;
    entry.isIpV6 = life.isIpV6;
    entry.localAddress = life.localAddress;
    entry.localPort = life.localPort;
    entry.remoteAddress = life.remoteAddress;
    entry.remotePort = life.remotePort;
    entry.state = life.state;
    entry.pid = life.pid;
    entry.processName = life.processName;
    entry.processPath = life.processPath;
    entry.services = life.services;
    entry.commandLine = life.commandLine;
    entry.user = life.user;
    entry.processStartTime = life.processStartTime;
    entry.socketCookie = life.socketCookie;
    return entry;
}

QString closeSeenName(CloseSeen seen)
{
    switch (seen) {
    case CloseSeen::scan: return QStringLiteral("scan");
    case CloseSeen::kernelNotice: return QStringLiteral("kernel");
    case CloseSeen::programEnded: return QStringLiteral("programEnded");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

}  // namespace tavrel::history
