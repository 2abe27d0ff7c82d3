// SPDX-License-Identifier: MIT
// The termination and path reads of the native layer, run inside a pid
// namespace that still sees the /proc of its parent's namespace, as a sandbox
// that did not remount /proc does. Started by the pid-namespace test through
// unshare(1); its copies under other names play the processes it looks at.
//
//   pidns_probe wait
//       Writes its pid as /proc knows it, then waits to be killed.
//   pidns_probe look (--victim-exe PATH | --victim-pid PID) --decoy-exe PATH
//                    [--start-time-off N]
//       Finds the victim's pid in /proc (starting it here first when given its
//       executable), starts the decoy so that the decoy has that same number
//       in this namespace, then reads the victim's path and ends it with the
//       start time the scan read (plus N). Prints key=value lines: nspid,
//       listed, path, outcome, victim (when started here) and decoy, each
//       alive or killed.

#include <linux/sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "native/win32_ports.h"

namespace {

using tavrel::native::TerminateOutcome;

const char* outcomeName(TerminateOutcome outcome)
{
    switch (outcome) {
    case TerminateOutcome::terminated: return "terminated";
    case TerminateOutcome::notFound: return "notFound";
    case TerminateOutcome::accessDenied: return "accessDenied";
    case TerminateOutcome::notSameProcess: return "notSameProcess";
    case TerminateOutcome::refused: return "refused";
    }
    return "?";
}

// The test's paths and names are ASCII; anything else shows as '?'.
std::string ascii(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text)
        out.push_back(unit < 0x80 ? char(unit) : '?');
    return out;
}

[[noreturn]] void fail(const char* what)
{
    std::printf("error=%s: %s\n", what, std::strerror(errno));
    std::fflush(stdout);
    std::_Exit(3);
}

// fork(2), but the child gets `pid` in this namespace (clone3 with set_tid;
// Linux 5.5, and the right to choose pids here, which root has). 0 picks any.
pid_t forkAs(pid_t pid)
{
    clone_args args{};
    args.exit_signal = SIGCHLD;
    if (pid > 0) {
        args.set_tid = reinterpret_cast<std::uintptr_t>(&pid);
        args.set_tid_size = 1;
    }
    return static_cast<pid_t>(::syscall(SYS_clone3, &args, sizeof args));
}

// Starts `exe wait` as a child with the given pid here; gives its pid as /proc
// names it, once it runs `exe`.
std::pair<pid_t, std::uint32_t> start(const std::string& exe, pid_t pid = 0)
{
    int ready[2];
    if (::pipe(ready) != 0)
        fail("pipe");
    const pid_t child = forkAs(pid);
    if (child < 0)
        fail("clone3");
    if (child == 0) {
        ::dup2(ready[1], STDOUT_FILENO);
        ::close(ready[0]);
        ::close(ready[1]);
        ::execl(exe.c_str(), exe.c_str(), "wait", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(ready[1]);
    char text[32] = {};
    const ssize_t n = ::read(ready[0], text, sizeof text - 1);
    ::close(ready[0]);
    if (n <= 0)
        fail("child did not start");
    return {child, static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10))};
}

// Whether a child of ours is still running; a killed one is reaped here.
const char* state(pid_t child)
{
    int status = 0;
    const pid_t reaped = ::waitpid(child, &status, WNOHANG);
    if (reaped == 0)
        return "alive";
    return reaped == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed"
                                                                                 : "ended";
}

int waitForever()
{
    // /proc/self resolves in the namespace of /proc, not in ours.
    char self[32] = {};
    if (::readlink("/proc/self", self, sizeof self - 1) <= 0)
        return 3;
    std::printf("%s\n", self);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int look(int argc, char** argv)
{
    std::string victimExe;
    std::string decoyExe;
    std::uint32_t victimPid = 0;
    long long startTimeOff = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--victim-exe")
            victimExe = argv[i + 1];
        else if (option == "--victim-pid")
            victimPid = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (option == "--decoy-exe")
            decoyExe = argv[i + 1];
        else if (option == "--start-time-off")
            startTimeOff = std::strtoll(argv[i + 1], nullptr, 10);
    }
    std::printf("nspid=%d\n", int(::getpid()));

    pid_t victimChild = 0;
    if (!victimExe.empty())
        std::tie(victimChild, victimPid) = start(victimExe);
    if (victimPid == 0)
        fail("no victim");

    // What a scan reads of the victim: its name in the list and start time.
    const tavrel::native::ProcessNames names = tavrel::native::readProcessNames();
    const auto listed = names.find(victimPid);
    std::printf("listed=%s\n", listed == names.end() ? "-" : ascii(listed->second).c_str());
    const std::optional<std::uint64_t> started = tavrel::native::readProcessStartTime(victimPid);
    if (!started)
        fail("no start time");

    // The decoy has the victim's /proc number as its pid in this namespace.
    const pid_t decoy = start(decoyExe, static_cast<pid_t>(victimPid)).first;

    const std::optional<std::u16string> path = tavrel::native::readProcessPath(victimPid);
    std::printf("path=%s\n", path ? ascii(*path).c_str() : "-");
    const TerminateOutcome outcome =
        tavrel::native::terminateProcess(victimPid, *started + std::uint64_t(startTimeOff));
    std::printf("outcome=%s\n", outcomeName(outcome));
    if (victimChild)
        std::printf("victim=%s\n", state(victimChild));
    std::printf("decoy=%s\n", state(decoy));
    std::fflush(stdout);
    // As the first process of the namespace, our end ends the rest.
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "wait")
        return waitForever();
    if (mode == "look")
        return look(argc, argv);
    std::fprintf(stderr, "usage: %s wait | look …\n", argv[0]);
    return 2;
}
