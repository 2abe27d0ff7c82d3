// SPDX-License-Identifier: MIT
#pragma once

// Sockets closed at a steady rate on loopback, each named by its kernel cookie,
// and a receiver of close notices that gathers those cookies: what the live
// test and the benchmark of the close notices count against each other.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "native/close_notices.h"

namespace tavrel::test {

// The kernel's name of a socket for its whole life, as sock_diag reports it.
inline std::uint64_t socketCookie(int fd)
{
    std::uint64_t cookie = 0;
    socklen_t length = sizeof(cookie);
    return ::getsockopt(fd, SOL_SOCKET, SO_COOKIE, &cookie, &length) == 0 ? cookie : 0;
}

struct BurstResult {
    std::vector<std::uint64_t> cookies;  // of every socket closed
    double seconds = 0;                  // from the first close to the last
    bool complete = false;               // false when a socket could not be made
};

// Closes `total` sockets (at least) at about `perSecond`: in each round a UDP
// socket bound to 127.0.0.1, and a TCP connection to a listener of its own
// whose two ends are closed with a reset (SO_LINGER 0), so no TIME_WAIT holds
// the ports and the burst may go on for as long as asked.
inline BurstResult closeBurst(std::size_t total, double perSecond)
{
    using Clock = std::chrono::steady_clock;
    BurstResult result;
    result.cookies.reserve(total + 3);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return result;
    }
    const linger reset{1, 0};
    const auto closeNamed = [&](int fd) {
        result.cookies.push_back(socketCookie(fd));
        ::close(fd);
    };
    const auto start = Clock::now();
    bool failed = false;
    while (result.cookies.size() < total && !failed) {
        const double due = std::chrono::duration<double>(Clock::now() - start).count() * perSecond;
        if (double(result.cookies.size()) >= due) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (udp < 0 || ::bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
            failed = true;
            if (udp >= 0)
                ::close(udp);
            break;
        }
        closeNamed(udp);

        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0
            || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            failed = true;
            if (client >= 0)
                ::close(client);
            break;
        }
        const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (server < 0) {
            failed = true;
            ::close(client);
            break;
        }
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        ::setsockopt(server, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        closeNamed(client);
        closeNamed(server);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(listener);
    result.complete = !failed;
    return result;
}

// Gathers what a listener delivers, by cookie, for a test to wait on.
class NoticeLog {
public:
    void add(native::ClosedSockets batch)
    {
        const std::lock_guard lock(m_mutex);
        for (native::ClosedSocket& closed : batch) {
            ++m_seen[closed.socketCookie];
            m_all.push_back(std::move(closed));
        }
        ++m_batches;
        m_changed.notify_all();
    }

    // Waits until every cookie was seen or `patience` passed; the cookies
    // never seen. The kernel sends its notices from a work queue of its own,
    // so they trail the closes by some time on a loaded machine.
    std::vector<std::uint64_t> missing(const std::vector<std::uint64_t>& cookies,
                                       std::chrono::seconds patience)
    {
        std::unique_lock lock(m_mutex);
        const auto unseen = [&] {
            std::vector<std::uint64_t> left;
            for (const std::uint64_t cookie : cookies) {
                if (!m_seen.contains(cookie))
                    left.push_back(cookie);
            }
            return left;
        };
        m_changed.wait_for(lock, patience, [&] { return unseen().empty(); });
        return unseen();
    }

    std::vector<native::ClosedSocket> withCookie(std::uint64_t cookie) const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<native::ClosedSocket> found;
        for (const native::ClosedSocket& closed : m_all) {
            if (closed.socketCookie == cookie)
                found.push_back(closed);
        }
        return found;
    }

    std::vector<native::ClosedSocket> all() const
    {
        const std::lock_guard lock(m_mutex);
        return m_all;
    }

    std::size_t count() const
    {
        const std::lock_guard lock(m_mutex);
        return m_all.size();
    }

    std::size_t batches() const
    {
        const std::lock_guard lock(m_mutex);
        return m_batches;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_map<std::uint64_t, std::size_t> m_seen;
    std::vector<native::ClosedSocket> m_all;
    std::size_t m_batches = 0;
};

}  // namespace tavrel::test
