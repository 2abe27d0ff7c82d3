// SPDX-License-Identifier: MIT
#include "private_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavrel::test {

namespace {

// A namespace belongs to a thread, and a thread started before the switch
// would stay behind: so the switch is made while static objects are built,
// before main and before any thread.
bool enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "no network namespace of our own (%s): sharing the machine's\n",
                     std::strerror(errno));
        return false;
    }
    // A new namespace's loopback starts down.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close(fd);
    if (!up)
        std::fprintf(stderr, "the private namespace's loopback stays down\n");
    return up;
}

const bool privateNetwork = enterPrivateNetwork();

}  // namespace

bool inPrivateNetwork()
{
    return privateNetwork;
}

}  // namespace tavrel::test
