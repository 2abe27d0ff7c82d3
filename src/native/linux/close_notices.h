// SPDX-License-Identifier: MIT
#pragma once

// Our "iphlpapi.dll" exports for the kernel's socket-close notices (the
// contract is in native_api.h), and the listener behind them: a netlink
// sock_diag socket joined to the four groups of destroyed TCP and UDP sockets,
// read on a thread of its own, whose notices a second thread hands on, so that
// a slow receiver never holds up the reading.
//
// The kernel sends each network namespace's notices to the listeners of that
// namespace only: a listener hears the sockets of the namespace it was opened
// in, never those of a container or a namespace beside it.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../native_api.h"
#include "posix_io.h"

namespace tavrel::native::linuxapi {

class CloseNoticeListener {
public:
    // What the receive buffer is grown to where we may (SO_RCVBUFFORCE needs
    // CAP_NET_ADMIN; SO_RCVBUF stops at net.core.rmem_max): each notice is a
    // buffer of its own in the kernel, about a kilobyte, so this holds some
    // tens of thousands while the reader is kept from running.
    static constexpr int ReceiveBufferBytes = 64 << 20;

    // `receiveBuffer`: what to ask of the kernel; tests ask for little, to
    // see what it drops counted.
    CloseNoticeListener(SocketCloseNoticesFn* deliver, void* context, std::uint32_t queueBound,
                        int receiveBuffer = ReceiveBufferBytes);
    ~CloseNoticeListener();
    CloseNoticeListener(const CloseNoticeListener&) = delete;
    CloseNoticeListener& operator=(const CloseNoticeListener&) = delete;

    // Opens the socket, joins the groups and starts both threads; an error
    // code (ERROR_NOT_SUPPORTED where the kernel has no such groups) otherwise.
    std::uint32_t start();
    // Stops reading, hands on what was read, and joins both threads.
    void stop();

    SocketCloseNoticeLosses losses() const;
    bool isDeliveryThread() const { return std::this_thread::get_id() == m_deliverer.get_id(); }
    // The receive buffer the kernel granted, in bytes (it doubles what is asked).
    int receiveBufferBytes() const { return m_receiveBuffer; }

private:
    void read();
    void deliverQueued();
    // Drains the socket until it would block; false once it cannot be read.
    bool readBurst(std::vector<SocketCloseNotice>& burst);
    void noteKernelDrops(bool reportedByError);
    void enqueue(std::vector<SocketCloseNotice>& burst);

    SocketCloseNoticesFn* const m_deliver;
    void* const m_context;
    const std::size_t m_queueBound;
    const int m_receiveBufferWanted;

    UniqueFd m_socket;
    std::unique_ptr<std::uint8_t[]> m_buffer;  // the slots one recvmmsg fills
    UniqueFd m_wake;  // an eventfd: stop() writes it so poll() returns
    int m_receiveBuffer = 0;
    bool m_dropsCountable = false;  // whether SO_MEMINFO gives the kernel's drop count
    std::uint32_t m_dropsSeen = 0;  // that count when last read

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::vector<SocketCloseNotice> m_queue;
    bool m_readerDone = false;
    SocketCloseNoticeLosses m_losses;

    std::thread m_reader;
    std::thread m_deliverer;
};

StartSocketCloseNoticesFn StartSocketCloseNotices;
GetSocketCloseNoticeLossesFn GetSocketCloseNoticeLosses;
StopSocketCloseNoticesFn StopSocketCloseNotices;

}  // namespace tavrel::native::linuxapi
