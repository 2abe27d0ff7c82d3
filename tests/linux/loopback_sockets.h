// SPDX-License-Identifier: MIT
#pragma once

// The small pieces every live socket test needs to make real connections on
// loopback: a descriptor that closes itself, loopback addresses of either
// family, the ports the kernel chose, and loops that move a whole count of
// bytes through a stream socket.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavrel::test {

// An owned socket descriptor: a failed assertion returns early, and the
// socket must not stay open into the next case, where it would be one more
// row or one more close notice.
class Socket {
public:
    explicit Socket(int fd = -1) : m_fd(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Socket& operator=(Socket&& other) noexcept
    {
        if (this != &other) {
            close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Socket() { close(); }

    int fd() const { return m_fd; }
    // Closes now, for tests whose point is what happens when a socket goes.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// A socket address with its length, ready for bind() and connect(), which
// take the two apart.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// `text` is an address of `family` ("127.0.0.1", "0.0.0.0", "::1").
inline SocketAddress socketAddress(int family, const std::string& text, std::uint16_t port)
{
    SocketAddress address;
    if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        ::inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr);
        address.length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        ::inet_pton(AF_INET, text.c_str(), &in->sin_addr);
        address.length = sizeof(sockaddr_in);
    }
    return address;
}

// The loopback address of `family` as the kernel writes it, the text the
// tables and the close notices give for it.
inline std::string loopbackText(int family) { return family == AF_INET6 ? "::1" : "127.0.0.1"; }

// Port 0 lets the kernel choose a free port, so tests running alongside
// never collide.
inline SocketAddress loopbackAddress(int family, std::uint16_t port = 0)
{
    return socketAddress(family, loopbackText(family), port);
}

// The port the kernel gave this end of `fd`: what a test must look for in
// the tables after binding to port 0.
inline std::uint16_t localPort(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// What one send() or recv() of the loops below moves at most.
inline constexpr std::size_t ChunkBytes = 64 * 1024;

// send() and recv() may move fewer bytes than asked, and a signal may stop
// them: `step(most)` moves at most `most` (up to ChunkBytes) bytes and is
// called again until `count` bytes have gone, or the connection fails.
template <typename Step>
bool moveAll(std::size_t count, Step step)
{
    while (count > 0) {
        const ssize_t n = step(std::min(count, ChunkBytes));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        count -= std::size_t(n);
    }
    return true;
}

inline bool sendAll(int fd, std::size_t count)
{
    const std::vector<char> chunk(ChunkBytes, 'x');
    return moveAll(count, [&](std::size_t most) {
        return ::send(fd, chunk.data(), most, MSG_NOSIGNAL);
    });
}

// Reads until `count` bytes have arrived: once it returns, the kernel has
// counted every one of them on both ends.
inline bool receiveAll(int fd, std::size_t count)
{
    std::vector<char> buffer(ChunkBytes);
    return moveAll(count, [&](std::size_t most) { return ::recv(fd, buffer.data(), most, 0); });
}

// `count` bytes from `from` to `to`, both ends in this process. A count
// larger than the socket buffers is sent only while the other end reads, so
// the sending runs on a thread of its own.
inline bool transfer(int from, int to, std::size_t count)
{
    bool sent = false;
    std::thread sender([&] { sent = sendAll(from, count); });
    const bool received = receiveAll(to, count);
    sender.join();
    return sent && received;
}

}  // namespace tavrel::test
