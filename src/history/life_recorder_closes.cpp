// SPDX-License-Identifier: MIT
// The recorder's side of the kernel's close notices, and how they meet the
// scans' batches: whichever of the two reaches the writer second completes
// what the first wrote.

#include <algorithm>

#include "history/history_database.h"
#include "history/life_recorder.h"
#include "history/life_recorder_p.h"

namespace tavrel::history {

namespace {

constexpr std::size_t ScanTimesKept = 16;

PortProtocol protocolOf(const native::ClosedSocket& notice)
{
    return notice.isTcp ? PortProtocol::tcp : PortProtocol::udp;
}

bool unspecified(const std::string& address) { return address.empty() || address == "0.0.0.0" || address == "::"; }

// Linux wipes part of the endpoints and the counts of a TCP socket its own
// side aborted (native_api.h): what is left (seen here: the local port and
// the remote address, with no local address and no remote port) is no
// socket that could have been open; such a notice names its socket by
// cookie alone.
bool namesEndpoints(const native::ClosedSocket& notice)
{
    if (notice.localPort == 0)
        return false;
    if (!notice.isTcp || unspecified(notice.remoteAddress))
        return true;  // a UDP socket, or a TCP listener
    return notice.remotePort != 0 && !unspecified(notice.localAddress);
}

EndpointKey endpointsOf(const native::ClosedSocket& notice)
{
    return endpointKey(protocolOf(notice), notice.isIpV6, QString::fromStdString(notice.localAddress),
                       notice.localPort, QString::fromStdString(notice.remoteAddress), notice.remotePort);
}

// The kernel's own counts of the socket's whole life. What it received
// includes the peer's FIN, one sequence number, when the peer closed first;
// they are kept as the kernel gives them, as the scans' counts of the same
// socket (read from the same counter) are: which side closed first cannot
// be told from a notice, whose state is nearly always CLOSED.
std::optional<quint64> receivedOf(const native::ClosedSocket& notice)
{
    if (notice.traffic != native::TrafficStatus::counted || !namesEndpoints(notice))
        return std::nullopt;
    return notice.bytesReceived;
}

std::optional<quint64> sentOf(const native::ClosedSocket& notice)
{
    if (notice.traffic != native::TrafficStatus::counted || !namesEndpoints(notice))
        return std::nullopt;
    return notice.bytesSent;
}

// The entry of a socket no scan saw: what the notice says of it, and no process.
PortEntry entryOfNotice(const native::ClosedSocket& notice, std::optional<QString> user)
{
    PortEntry entry;
    entry.protocol = protocolOf(notice);
    entry.isIpV6 = notice.isIpV6;
    entry.localAddress = QString::fromStdString(notice.localAddress);
    entry.localPort = notice.localPort;
    // A UDP socket's table row has no remote end; its lives have none either.
    if (notice.isTcp) {
        entry.remoteAddress = QString::fromStdString(notice.remoteAddress);
        entry.remotePort = notice.remotePort;
    }
    entry.state = notice.isTcp ? tcpStateFromCode(notice.stateCode) : TcpState::none;
    entry.pid = 0;
    entry.processName = processNotSeenName();
    entry.user = std::move(user);
    entry.socketCookie = notice.socketCookie;
    return entry;
}

}  // namespace

void LifeRecorder::writeClosed(const native::ClosedSockets& closed)
{
    if (closed.empty())
        return;
    Staged staged;
    qint64 last = 0;
    Transaction transaction(m_db.handle());
    for (const native::ClosedSocket& notice : closed) {
        writeNotice(notice, staged);
        last = std::max(last, qint64(notice.readUtcMs));
    }
    m_lastWrite->bind(1, last).run();
    transaction.commit();
    apply(staged);
}

void LifeRecorder::writeNotice(const native::ClosedSocket& notice, Staged& staged)
{
    const qint64 at = notice.readUtcMs;
    const bool named = namesEndpoints(notice);
    const EndpointKey endpoints = named ? endpointsOf(notice) : EndpointKey{};

    QList<qint64> ids = notice.socketCookie ? m_open.withCookie(notice.socketCookie) : QList<qint64>{};
    const bool foundByCookie = !ids.isEmpty();
    if (ids.isEmpty() && named) {
        ids = m_open.withEndpoints(endpoints);
        // Sockets sharing their endpoints (SO_REUSEADDR, SO_REUSEPORT) cannot
        // be told apart here: the next scan tells which one went.
        if (ids.size() > 1)
            return;
    }
    for (const qint64 id : ids) {
        closeByNotice(id, notice);
        staged.closed.push_back(id);
        staged.remembered.push_back({.lifeId = id, .at = at, .how = CloseSeen::kernelNotice,
                                     .noticed = true, .cookie = notice.socketCookie,
                                     .byEndpoints = !foundByCookie, .endpoints = endpoints});
    }
    if (!ids.isEmpty())
        return;

    RecentClose* earlier = m_recent.withCookie(notice.socketCookie);
    if (!earlier && named) {
        earlier = m_recent.withEndpoints(endpoints);
        // Another socket's close with these endpoints, which had a cookie of its own.
        if (earlier && earlier->cookie && earlier->cookie != notice.socketCookie)
            earlier = nullptr;
    }
    if (earlier) {
        // A scan found the socket gone before its notice came: the notice
        // gives the time more nearly (the earlier of the two) and the final
        // counts. A second notice of a socket changes nothing.
        if (earlier->how == CloseSeen::scan && earlier->lifeId) {
            m_closeLate->bind(1, earlier->lifeId)
                .bind(2, at)
                .bind(3, std::int64_t(CloseSeen::kernelNotice))
                .bind(4, asStored(receivedOf(notice)))
                .bind(5, asStored(sentOf(notice)));
            m_closeLate->run();
            RecentClose completed = *earlier;
            completed.how = CloseSeen::kernelNotice;
            completed.noticed = true;
            completed.at = std::min(completed.at, at);
            completed.cookie = notice.socketCookie;
            staged.completed.emplace_back(earlier, std::move(completed));
        }
        return;
    }

    RecentClose remembered;
    remembered.at = at;
    remembered.how = CloseSeen::kernelNotice;
    remembered.ownerKnown = false;
    remembered.noticed = true;
    remembered.cookie = notice.socketCookie;
    if (named) {
        // No scan saw it: a life of its own, from the last scan before its
        // close (the earliest it can have opened, so that its span holds its
        // whole life) to the notice.
        const PortEntry entry = entryOfNotice(notice, userName(notice.uid));
        remembered.lifeId = insert(entry, lastScanBefore(at));
        closeByNotice(remembered.lifeId, notice);
        remembered.byEndpoints = true;
        remembered.endpoints = endpoints;
    }
    // Unnamed, nothing is written: a scan that read the socket before its
    // abort, handed over after this, makes its life (completeNoticed).
    staged.remembered.push_back(std::move(remembered));
}

void LifeRecorder::closeByNotice(qint64 id, const native::ClosedSocket& notice)
{
    // The state stays the last one a scan saw: the notice's is nearly
    // always CLOSED, which every closed life is.
    m_close->bind(1, id).bind(2, qint64(notice.readUtcMs)).bind(3, std::int64_t(CloseSeen::kernelNotice)).bindNull(4);
    m_close->bind(5, asStored(receivedOf(notice))).bind(6, asStored(sentOf(notice)));
    m_close->run();
}

bool LifeRecorder::completeNoticed(const PortEntry& entry, qint64 at, Staged& staged)
{
    // A socket in TIME_WAIT keeps the cookie of the socket whose close put
    // it there, but is the kernel's remainder of it, listed after the
    // notice: it is a life of its own, as scans have always made it.
    if (entry.state == TcpState::timeWait)
        return false;
    RecentClose* earlier = nullptr;
    if (entry.socketCookie) {
        earlier = m_recent.withCookie(entry.socketCookie);
    } else {
        earlier = m_recent.withEndpoints(endpointKey(entry));
        // Endpoints alone may name a new socket: only a scan made before the
        // notice was read saw the closed one.
        if (earlier && at > earlier->at)
            earlier = nullptr;
    }
    if (!earlier || earlier->how != CloseSeen::kernelNotice)
        return false;

    RecentClose completed = *earlier;
    if (!earlier->lifeId) {
        // The notice of an aborted socket named no endpoints: the scan does.
        completed.lifeId = insert(entry, at);
        close(completed.lifeId, &entry, earlier->at, CloseSeen::kernelNotice);
    } else if (!earlier->ownerKnown) {
        m_owner->bind(1, earlier->lifeId)
            .bind(2, std::int64_t(entry.pid))
            .bind(3, asStored(entry.processStartTime))
            .bind(4, entry.processName)
            .bind(5, entry.processPath)
            .bind(6, entry.commandLine)
            .bind(7, entry.user)
            .bind(8, entry.services.join(QLatin1Char('\n')));
        m_owner->run();
    }
    completed.ownerKnown = true;
    staged.completed.emplace_back(earlier, std::move(completed));
    return true;
}

qint64 LifeRecorder::lastScanBefore(qint64 at) const
{
    for (auto it = m_scanTimes.crbegin(); it != m_scanTimes.crend(); ++it) {
        if (*it <= at)
            return *it;
    }
    return at;  // no scan written yet, or none as early: nothing earlier is known
}

std::optional<QString> LifeRecorder::userName(quint32 uid)
{
    const auto it = m_users.constFind(uid);
    if (it != m_users.cend())
        return *it;
    std::optional<QString> name = m_userNames ? m_userNames(uid) : std::nullopt;
    m_users.insert(uid, name);
    return name;
}

void LifeRecorder::apply(Staged& staged)
{
    // The completed closes first: references into the memory stay valid
    // until something is added to it.
    for (auto& [kept, completed] : staged.completed)
        *kept = std::move(completed);
    for (const qint64 id : staged.closed)
        m_open.remove(id);
    for (Staged::Opened& opened : staged.opened)
        m_open.add(opened.id, opened.key, opened.endpoints, opened.cookie);
    for (RecentClose& close : staged.remembered)
        m_recent.add(std::move(close));
    if (staged.scanAt) {
        m_scanTimes.push_back(*staged.scanAt);
        while (m_scanTimes.size() > ScanTimesKept)
            m_scanTimes.pop_front();
    }
}

RecorderMemory LifeRecorder::takeMemory()
{
    return RecorderMemory{std::exchange(m_open, {}), std::exchange(m_recent, RecentCloses{}),
                          std::exchange(m_scanTimes, {})};
}

void LifeRecorder::adoptMemory(RecorderMemory memory)
{
    m_open = std::move(memory.open);
    m_recent = std::move(memory.recent);
    m_scanTimes = std::move(memory.scanTimes);
}

}  // namespace tavrel::history
