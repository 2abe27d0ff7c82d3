// SPDX-License-Identifier: MIT
#include "connection_close.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "query/socket_key.h"
#include "services/scan_error.h"

namespace tavrel {

// Rebuilds the native socket row from a scan entry; the support check, the block reason and the
// close on the global thread pool all start from it.
native::RawSocketRow socketRowOf(const PortEntry& entry)
{
    native::RawSocketRow row;
    row.isTcp = entry.protocol == PortProtocol::tcp;
    row.isIpV6 = entry.isIpV6;
    row.localAddress = entry.localAddress.toStdString();
    row.localPort = entry.localPort;
    row.remoteAddress = entry.remoteAddress.toStdString();
    row.remotePort = entry.remotePort;
    // A UDP row carries state code 0, whatever the entry's state says.
    row.stateCode = row.isTcp ? code(entry.state) : 0;
    row.pid = entry.pid;
    row.socketCookie = entry.socketCookie;
    return row;
}

CloseSupport closeSupport(const PortEntry& entry)
{
    return native::closeSupport(socketRowOf(entry));
}

CloseBlock closeBlock(const PortEntry& entry, bool present, bool elevated, HostSystem system)
{
    if (!native::hasRemoteEnd(socketRowOf(entry)))
        return CloseBlock::notAConnection;
    if (!present)
        return CloseBlock::gone;
    // Windows is settled here, before cookie and elevation: an unelevated IPv4 connection without
    // a cookie still gives none.
    if (system == HostSystem::windows)
        return entry.isIpV6 ? CloseBlock::ipV6OnWindows : CloseBlock::none;
    if (!entry.socketCookie)
        return CloseBlock::noSocketName;
    if (!elevated)
        return CloseBlock::notElevated;
    return CloseBlock::none;
}

bool socketListed(const PortEntry& entry, const PortEntryList& processPorts)
{
    for (const PortEntryPtr& other : processPorts) {
        // State is no part of the key, so a connection that changed state still counts as listed.
        if (sameSocket(*other, entry))
            return true;
    }
    return false;
}

QFuture<CloseOutcome> closeConnection(PortEntryPtr entry)
{
    // The task holds its own pointer, so the entry lives until the close has run.
    return QtConcurrent::run(QThreadPool::globalInstance(), [entry = std::move(entry)] {
        if (!entry)
            return CloseOutcome::notSupported;
        const native::RawSocketRow row = socketRowOf(*entry);
        return withScanError([&row] { return native::closeTcpConnection(row); });
    });
}

}  // namespace tavrel
