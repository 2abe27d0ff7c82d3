// SPDX-License-Identifier: MIT
#pragma once

// Moves the calling process into a network namespace of its own with its
// loopback interface up, so the socket tables it and its children read hold
// only the sockets they made: tests running alongside and the machine's own
// sockets cannot change what they see. Call it from the main thread before
// any other thread starts (a user namespace, made where root is not ours,
// takes a single-threaded process).

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tavrel::test {

namespace detail {

inline bool writeText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

inline bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

}  // namespace detail

// True once in a private network namespace with loopback up; false when
// neither root nor an unprivileged user namespace allows one.
inline bool enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return false;
        // Our own ids map to themselves, so /proc shows our processes as ours.
        const auto identity = [](unsigned id) {
            return std::to_string(id) + " " + std::to_string(id) + " 1";
        };
        detail::writeText("/proc/self/setgroups", "deny");
        if (!detail::writeText("/proc/self/uid_map", identity(uid))
            || !detail::writeText("/proc/self/gid_map", identity(gid)))
            return false;
    }
    return detail::loopbackUp();
}

// For a test that links private_network.cpp: that file enters the private
// namespace while static objects are built, before main and before any thread
// (gtest's or Qt's) could stay behind; this tells whether it got one.
bool inPrivateNetwork();

}  // namespace tavrel::test
