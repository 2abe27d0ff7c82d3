// SPDX-License-Identifier: MIT
#pragma once

// The sockets the system reports as they close, handed to a receiver in
// batches: what a history of socket lives needs for the sockets that open and
// close between two scans. Our Linux layer has such a report (the kernel's
// sock_diag notices of destroyed sockets); Windows has none, and there a
// listener starts as notAvailable.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native_api.h"
#include "win32_ports.h"

namespace tavrel::native {

// One closed socket, in the texts the socket tables use.
struct ClosedSocket {
    bool isTcp = false;
    bool isIpV6 = false;
    std::string localAddress;   // dotted IPv4, or IPv6 text with an optional "%scope"
    std::uint16_t localPort = 0;
    std::string remoteAddress;  // as the tables show a socket without a peer: 0.0.0.0, ::
    std::uint16_t remotePort = 0;
    std::uint32_t stateCode = 0;  // the last MIB_TCP_STATE of TCP (mostly CLOSED); 0 for UDP
    std::uint32_t uid = 0;        // the owning user's number
    std::uint64_t socketCookie = 0;  // the cookie the socket had in the TCP table's rows
    // counted (bytes of the socket's whole life), noData, or notApplicable (UDP).
    TrafficStatus traffic = TrafficStatus::noData;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
    std::int64_t readUtcMs = 0;        // when the notice was read, ms since 1970 UTC
    std::int64_t readMonotonicNs = 0;  // the same moment on a clock that never steps

    bool operator==(const ClosedSocket&) const = default;
};

using ClosedSockets = std::vector<ClosedSocket>;
using CloseNoticeLosses = SocketCloseNoticeLosses;

// A notice in the tables' texts.
ClosedSocket closedSocketOf(const SocketCloseNotice& notice);

// The bound functions a listener uses; all null where the system has none.
struct CloseNoticeFunctions {
    StartSocketCloseNoticesFn* start = nullptr;
    GetSocketCloseNoticeLossesFn* losses = nullptr;
    StopSocketCloseNoticesFn* stop = nullptr;
};

// The system's, looked up in iphlpapi.dll; null members where it lacks them.
CloseNoticeFunctions systemCloseNoticeFunctions();

class CloseNotices {
public:
    // Called on the listener's delivery thread with each batch, in order; it
    // may be slow (up to `queueBound` notices wait for it, more are counted
    // lost) but must not destroy or stop this object.
    using Receiver = std::function<void(ClosedSockets)>;

    // Enough for a burst of a million closes while the receiver is busy.
    static constexpr std::uint32_t DefaultQueueBound = 1'000'000;

    explicit CloseNotices(Receiver receiver, std::uint32_t queueBound = DefaultQueueBound,
                          CloseNoticeFunctions functions = systemCloseNoticeFunctions());
    ~CloseNotices();
    CloseNotices(const CloseNotices&) = delete;
    CloseNotices& operator=(const CloseNotices&) = delete;

    enum class Start {
        listening,
        notAvailable,  // the system reports no closes (Windows)
        failed,        // it does, but refused this listener: see lastError()
    };
    Start start();
    // Waits until the last batch read has been handed to the receiver.
    void stop();
    bool listening() const { return m_listener != InvalidHandle; }
    std::uint32_t lastError() const { return m_lastError; }
    // What was lost since start(); all zero when not listening.
    CloseNoticeLosses losses() const;

private:
    static void deliver(void* context, const SocketCloseNotice* notices, std::uint32_t count);

    Receiver m_receiver;
    std::uint32_t m_queueBound;
    CloseNoticeFunctions m_functions;
    Handle m_listener = InvalidHandle;
    std::uint32_t m_lastError = NoError;
};

}  // namespace tavrel::native
