// SPDX-License-Identifier: MIT
#include "close_notices.h"

#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_set>

#include "close_notice_decoder.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr std::uint32_t ErrorTooManyOpenFiles = 4;
constexpr std::uint32_t ErrorNotEnoughMemory = 8;

constexpr std::uint32_t groupBit(unsigned group) { return 1u << (group - 1); }
constexpr std::uint32_t DestroyGroups =
    groupBit(SKNLGRP_INET_TCP_DESTROY) | groupBit(SKNLGRP_INET_UDP_DESTROY)
    | groupBit(SKNLGRP_INET6_TCP_DESTROY) | groupBit(SKNLGRP_INET6_UDP_DESTROY);

// How many notices one recvmmsg takes, and the room for each: a notice is
// well under a kilobyte (a TCP one carries a tcp_info of some 300 bytes).
constexpr std::size_t SlotsPerRead = 64;
constexpr std::size_t SlotBytes = 4096;
// A burst ends once the socket is empty or after this many notices, so that
// at a steady stream the receiver still gets them in pieces.
constexpr std::size_t BurstLimit = 4096;

std::uint32_t errorOfErrno(int error)
{
    switch (error) {
    case EMFILE:
    case ENFILE:
        return ErrorTooManyOpenFiles;
    case ENOMEM:
    case ENOBUFS:
        return ErrorNotEnoughMemory;
    case EPERM:
    case EACCES:
        return ErrorAccessDenied;
    default:  // no netlink, no sock_diag, no such groups
        return ErrorNotSupported;
    }
}

std::int64_t nowUtcMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

std::int64_t nowMonotonicNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The kernel's count of what it dropped at this socket (sk_drops, which a
// netlink overrun raises once a message), where it tells it (Linux 4.12).
std::optional<std::uint32_t> kernelDrops(int fd)
{
    std::array<std::uint32_t, SK_MEMINFO_VARS> info{};
    socklen_t length = sizeof(info);
    if (::getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info.data(), &length) != 0
        || length < (SK_MEMINFO_DROPS + 1) * sizeof(std::uint32_t))
        return std::nullopt;
    return info[SK_MEMINFO_DROPS];
}

}  // namespace

CloseNoticeListener::CloseNoticeListener(SocketCloseNoticesFn* deliver, void* context,
                                         std::uint32_t queueBound, int receiveBuffer)
    : m_deliver(deliver), m_context(context), m_queueBound(queueBound),
      m_receiveBufferWanted(receiveBuffer)
{
}

CloseNoticeListener::~CloseNoticeListener() { stop(); }

std::uint32_t CloseNoticeListener::start()
{
    m_socket = UniqueFd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                 NETLINK_SOCK_DIAG));
    if (!m_socket)
        return errorOfErrno(errno);
    const int fd = m_socket.get();
    // Notices come while the reader may be kept from running (two busy cores
    // are enough): the room the kernel keeps for them decides what survives.
    const int wanted = m_receiveBufferWanted;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof(wanted)) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof(wanted));
    socklen_t length = sizeof(m_receiveBuffer);
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &m_receiveBuffer, &length);

    // Joining the groups needs no privilege: sock_diag lets anyone listen.
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = DestroyGroups;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return errorOfErrno(errno);

    const auto drops = kernelDrops(fd);
    m_dropsCountable = drops.has_value();
    m_dropsSeen = drops.value_or(0);

    m_wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_wake)
        return errorOfErrno(errno);
    m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(SlotsPerRead * SlotBytes);
    m_reader = std::thread([this] { read(); });
    m_deliverer = std::thread([this] { deliverQueued(); });
    return NoError;
}

void CloseNoticeListener::stop()
{
    if (m_wake && m_reader.joinable()) {
        const std::uint64_t one = 1;
        while (::write(m_wake.get(), &one, sizeof(one)) < 0 && errno == EINTR) {
        }
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_deliverer.joinable())
        m_deliverer.join();
}

SocketCloseNoticeLosses CloseNoticeListener::losses() const
{
    const std::lock_guard lock(m_mutex);
    return m_losses;
}

void CloseNoticeListener::read()
{
    std::vector<SocketCloseNotice> burst;
    burst.reserve(BurstLimit + SlotsPerRead);
    pollfd fds[2] = {{m_socket.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
    bool readable = true;
    while (readable) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const bool stopping = fds[1].revents != 0;
        // Whatever the kernel queued before the stop is still handed on.
        readable = readBurst(burst) && !stopping;
        noteKernelDrops(false);
        enqueue(burst);
    }
    const std::lock_guard lock(m_mutex);
    m_readerDone = true;
    m_queued.notify_one();
}

bool CloseNoticeListener::readBurst(std::vector<SocketCloseNotice>& burst)
{
    std::uint8_t* const buffer = m_buffer.get();
    std::array<iovec, SlotsPerRead> vectors{};
    std::array<sockaddr_nl, SlotsPerRead> senders{};
    std::array<mmsghdr, SlotsPerRead> messages{};
    std::size_t unreadable = 0;
    while (burst.size() < BurstLimit) {
        for (std::size_t i = 0; i < SlotsPerRead; ++i) {
            vectors[i] = {buffer + i * SlotBytes, SlotBytes};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_nl);
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::recvmmsg(m_socket.get(), messages.data(), SlotsPerRead, MSG_DONTWAIT, nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOBUFS) {
                // The kernel dropped notices for want of room; the socket
                // itself is fine, and the next read goes on with what is left.
                noteKernelDrops(true);
                continue;
            }
            const bool empty = errno == EAGAIN || errno == EWOULDBLOCK;
            const std::lock_guard lock(m_mutex);
            m_losses.undecodable += unreadable;
            return empty;
        }
        const std::size_t before = burst.size();
        for (int i = 0; i < n; ++i) {
            if (messages[i].msg_hdr.msg_flags & MSG_TRUNC) {
                ++unreadable;
                continue;
            }
            unreadable += decodeCloseNotices({buffer + i * SlotBytes, messages[i].msg_len},
                                             senders[i].nl_pid, burst);
        }
        const std::int64_t utcMs = nowUtcMs();
        const std::int64_t monotonicNs = nowMonotonicNs();
        for (std::size_t i = before; i < burst.size(); ++i) {
            burst[i].readUtcMs = utcMs;
            burst[i].readMonotonicNs = monotonicNs;
        }
    }
    const std::lock_guard lock(m_mutex);
    m_losses.undecodable += unreadable;
    return true;
}

void CloseNoticeListener::noteKernelDrops(bool reportedByError)
{
    const auto drops = m_dropsCountable ? kernelDrops(m_socket.get()) : std::nullopt;
    const std::lock_guard lock(m_mutex);
    if (drops) {
        // A 32-bit count: the difference is right across its wrap.
        m_losses.systemDropped += std::uint32_t(*drops - m_dropsSeen);
        m_dropsSeen = *drops;
    } else if (reportedByError) {
        ++m_losses.droppedUncounted;
    }
}

void CloseNoticeListener::enqueue(std::vector<SocketCloseNotice>& burst)
{
    if (burst.empty())
        return;
    const std::lock_guard lock(m_mutex);
    const std::size_t room = m_queueBound > m_queue.size() ? m_queueBound - m_queue.size() : 0;
    const std::size_t taken = std::min(room, burst.size());
    m_queue.insert(m_queue.end(), burst.begin(), burst.begin() + std::ptrdiff_t(taken));
    m_losses.queueFull += burst.size() - taken;
    burst.clear();
    m_queued.notify_one();
}

void CloseNoticeListener::deliverQueued()
{
    std::vector<SocketCloseNotice> batch;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [&] { return !m_queue.empty() || m_readerDone; });
            if (m_queue.empty())
                return;
            batch.swap(m_queue);
        }
        m_deliver(m_context, batch.data(), std::uint32_t(batch.size()));
        batch.clear();
    }
}

namespace {

// The listeners handed out, so that a handle the caller got wrong is refused
// rather than followed.
struct Listeners {
    std::mutex mutex;
    std::unordered_set<CloseNoticeListener*> live;
};

Listeners& listeners()
{
    static Listeners registry;
    return registry;
}

}  // namespace

std::uint32_t StartSocketCloseNotices(SocketCloseNoticesFn* deliver, void* context,
                                      std::uint32_t queueBound, Handle* listener)
{
    if (!deliver || !listener || queueBound == 0)
        return ErrorInvalidParameter;
    auto started = std::make_unique<CloseNoticeListener>(deliver, context, queueBound);
    if (const std::uint32_t error = started->start(); error != NoError)
        return error;
    Listeners& registry = listeners();
    const std::lock_guard lock(registry.mutex);
    registry.live.insert(started.get());
    *listener = reinterpret_cast<Handle>(started.release());
    return NoError;
}

std::uint32_t GetSocketCloseNoticeLosses(Handle listener, SocketCloseNoticeLosses* losses)
{
    if (!losses)
        return ErrorInvalidParameter;
    Listeners& registry = listeners();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.live.find(reinterpret_cast<CloseNoticeListener*>(listener));
    if (found == registry.live.end())
        return ErrorInvalidHandle;
    *losses = (*found)->losses();
    return NoError;
}

std::uint32_t StopSocketCloseNotices(Handle listener)
{
    std::unique_ptr<CloseNoticeListener> stopped;
    {
        Listeners& registry = listeners();
        const std::lock_guard lock(registry.mutex);
        const auto found = registry.live.find(reinterpret_cast<CloseNoticeListener*>(listener));
        if (found == registry.live.end())
            return ErrorInvalidHandle;
        // The callback's own thread cannot wait for itself to finish.
        if ((*found)->isDeliveryThread())
            return ErrorInvalidParameter;
        stopped.reset(*found);
        registry.live.erase(found);
    }
    stopped->stop();
    return NoError;
}

}  // namespace tavrel::native::linuxapi
