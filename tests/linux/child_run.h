// SPDX-License-Identifier: MIT
#pragma once

// Runs a program (found in PATH when its name has no slash) to its end, with
// extra environment, and hands back what it wrote and how it ended; a program
// that outlives its deadline is killed and reported as hung rather than
// holding the test.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

// Declared outside the namespace: inside it the name would mean another variable, one that nothing
// defines.
extern char** environ;

namespace tavrel::test {

// When started is false, the other fields keep their defaults. A hung child that was killed
// normally shows SIGKILL in signal and -1 in exitCode.
struct ChildRun {
    bool started = false;
    bool hung = false;
    int exitCode = -1;    // when it exited
    int signal = 0;       // when a signal ended it
    std::string out;
    std::string err;
};

// argv must hold at least the program's name, as its first item is what gets looked up.
inline ChildRun runChild(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnvironment,
                         std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    ChildRun run;
    int out[2];
    int err[2];
    // Close-on-exec keeps these descriptors out of the child; the copies that dup2 makes on its
    // stdout and stderr lose the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }

    // The pointers lead into the caller's strings, and a null pointer has to end each list.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    for (const std::string& e : extraEnvironment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    // The result is the error number itself, not errno. The parent then closes its write ends:
    // while it held them, the pipes would never report their end.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    run.started = true;

    // A fixed end point, so each poll gets only what is left: after 20 of 60 seconds, at most 40.
    const auto until = std::chrono::steady_clock::now() + deadline;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would take it as waiting without limit.
        if (left.count() <= 0) {
            run.hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        // Both pipes are drained in turn, or a child that filled one would block while the other
        // was awaited.
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the pipe still open can be waited on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Only pipes left open by an early break remain here.
    for (const pollfd& p : fds) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
    // Waited for even after a kill, so no zombie is left behind.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

}  // namespace tavrel::test
