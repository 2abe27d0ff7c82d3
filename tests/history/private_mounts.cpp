// SPDX-License-Identifier: MIT
// Moves the test process into a mount namespace of its own while static
// objects are built (before any thread starts: unshare needs that when it
// must make a user namespace as well), with every mount private, so the small
// file systems the tests mount vanish with the process and no other process
// sees them.
#include "private_mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>
#include <string>

namespace tavrel::test {

namespace {

bool writeText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

bool enterAtStart()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            std::fprintf(stderr, "no mount namespace of our own\n");
            return false;
        }
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")
            || !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

const bool privateMounts = enterAtStart();

}  // namespace

bool inPrivateMounts()
{
    return privateMounts;
}

}  // namespace tavrel::test
