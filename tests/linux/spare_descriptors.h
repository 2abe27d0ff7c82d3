// SPDX-License-Identifier: MIT
#pragma once

// Running code short of file descriptors, in a child process so that the
// lowered limit ends with it.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrel::test {

// Runs `body` in a child process that may open only `spare` more descriptors,
// and gives back the child's exit status (body's result), -1 when it died.
template <typename Body>
int withSpareDescriptors(int spare, Body body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The lowest free descriptor is the next one open(2) hands out; the
        // limit counts descriptor numbers, not open descriptors.
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(lowest + spare);
        if (lowest < 0 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tavrel::test
