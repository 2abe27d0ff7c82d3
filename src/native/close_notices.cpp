// SPDX-License-Identifier: MIT
#include "close_notices.h"

#include <utility>

#include "socket_tables_p.h"

namespace tavrel::native {

namespace {

constexpr std::uint32_t ProtocolTcp = 6;

// Reads 16 bytes at `address` for IPv6 and 4 for any other family.
std::string addressText(const SocketCloseNotice& notice, const std::uint8_t* address)
{
    if (notice.addressFamily == AfInet6) {
        // The scope belongs to a link-local address; the other end of a
        // socket may be of a wider scope, and is shown as the tables show it.
        const bool linkLocal = address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
        // The mask keeps the top two bits of the second byte, so fe80 to febf count as link-local:
        // 0xbf & 0xc0 is 0x80, while fec0 gives 0xc0 and loses its scope.
        return formatIpV6({address, 16}, 0, linkLocal ? notice.scopeId : 0);
    }
    // The tables' field is read little-endian, its first byte the first number.
    const std::uint32_t value = std::uint32_t(address[0]) | std::uint32_t(address[1]) << 8
                                | std::uint32_t(address[2]) << 16 | std::uint32_t(address[3]) << 24;
    return formatIpV4(value);
}

// A status this code does not know becomes noData, so its counts are not taken for real ones.
TrafficStatus trafficOf(std::uint32_t status)
{
    switch (status) {
    case RowTrafficCounted:
        return TrafficStatus::counted;
    case RowTrafficNotApplicable:
        return TrafficStatus::notApplicable;
    default:
        return TrafficStatus::noData;
    }
}

}  // namespace

ClosedSocket closedSocketOf(const SocketCloseNotice& notice)
{
    ClosedSocket closed;
    closed.isTcp = notice.protocol == ProtocolTcp;
    closed.isIpV6 = notice.addressFamily == AfInet6;
    closed.localAddress = addressText(notice, notice.localAddress);
    closed.localPort = notice.localPort;
    closed.remoteAddress = addressText(notice, notice.remoteAddress);
    closed.remotePort = notice.remotePort;
    closed.stateCode = closed.isTcp ? notice.stateCode : 0;
    closed.uid = notice.uid;
    closed.socketCookie = notice.cookie;
    closed.traffic = trafficOf(notice.traffic.status);
    // Without counted the byte fields stay 0, which then means unknown and not an idle socket;
    // read them together with `traffic`.
    if (closed.traffic == TrafficStatus::counted) {
        closed.bytesReceived = notice.traffic.bytesReceived;
        closed.bytesSent = notice.traffic.bytesSent;
    }
    closed.readUtcMs = notice.readUtcMs;
    closed.readMonotonicNs = notice.readMonotonicNs;
    return closed;
}

CloseNoticeFunctions systemCloseNoticeFunctions()
{
    // Static, so the library object outlives this call, as the function pointers taken from it do.
    static SystemLibrary library("iphlpapi.dll");
    CloseNoticeFunctions functions;
    try {
        functions.start =
            reinterpret_cast<StartSocketCloseNoticesFn*>(library.find("StartSocketCloseNotices"));
        functions.losses = reinterpret_cast<GetSocketCloseNoticeLossesFn*>(
            library.find("GetSocketCloseNoticeLosses"));
        functions.stop =
            reinterpret_cast<StopSocketCloseNoticesFn*>(library.find("StopSocketCloseNotices"));
    } catch (const NativeError&) {
        return {};  // no such library: nothing reports closes
    }
    // All three or none: a listener that could be started but not stopped would be of no use, so a
    // partial set is returned as empty.
    if (!functions.start || !functions.losses || !functions.stop)
        return {};
    return functions;
}

CloseNotices::CloseNotices(Receiver receiver, std::uint32_t queueBound,
                           CloseNoticeFunctions functions)
    : m_receiver(std::move(receiver)), m_queueBound(queueBound), m_functions(functions)
{
}

// The running listener holds `this` as its context, so it has to end before the members go.
CloseNotices::~CloseNotices() { stop(); }

CloseNotices::Start CloseNotices::start()
{
    // A second call keeps the running listener and leaves m_lastError as it was.
    if (listening())
        return Start::listening;
    if (!m_functions.start || !m_functions.losses || !m_functions.stop)
        return Start::notAvailable;
    Handle listener = InvalidHandle;
    // The handle goes to a local first, so a failed start leaves m_listener invalid and
    // listening() false.
    m_lastError = m_functions.start(&CloseNotices::deliver, this, m_queueBound, &listener);
    if (m_lastError != NoError)
        return m_lastError == ErrorNotSupported ? Start::notAvailable : Start::failed;
    m_listener = listener;
    return Start::listening;
}

void CloseNotices::stop()
{
    if (!listening())
        return;
    // The handle is cleared only after the listener has ended; a later stop(), the destructor's
    // included, then does nothing.
    m_functions.stop(m_listener);
    m_listener = InvalidHandle;
}

CloseNoticeLosses CloseNotices::losses() const
{
    CloseNoticeLosses losses;
    if (listening())
        m_functions.losses(m_listener, &losses);
    return losses;
}

// A plain function pointer cannot carry an object, so start() passes `this` as `context`. The
// notices are converted into a batch the receiver owns and may keep after returning.
void CloseNotices::deliver(void* context, const SocketCloseNotice* notices, std::uint32_t count)
{
    ClosedSockets batch;
    batch.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        batch.push_back(closedSocketOf(notices[i]));
    static_cast<CloseNotices*>(context)->m_receiver(std::move(batch));
}

}  // namespace tavrel::native
