// SPDX-License-Identifier: MIT
// The process functions through our real Linux exports on this machine: our own
// process, a child we start and end, and the handle rules of the exports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "native/linux/advapi32.h"
#include "native/linux/kernel32.h"
#include "native/linux/proc_text.h"
#include "native/linux/utf.h"
#include "native/win32_ports.h"

using namespace tavrel::native;
namespace linuxapi = tavrel::native::linuxapi;

namespace {

std::u16string ownExecutable()
{
    return linuxapi::utf8ToUtf16(std::filesystem::read_symlink("/proc/self/exe").string());
}

// A child that waits to be ended; reaped by the destructor if a test fails early.
class Child {
public:
    Child()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            for (;;)
                ::pause();
        }
    }
    ~Child()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    int reap()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

TEST(LinuxProcesses, OwnProcessHasItsNameAndPath)
{
    const ProcessNames names = readProcessNames();
    const std::u16string path = ownExecutable();
    ASSERT_TRUE(names.contains(std::uint32_t(::getpid())));
    EXPECT_EQ(names.at(std::uint32_t(::getpid())), path.substr(path.rfind(u'/') + 1));
    EXPECT_TRUE(names.contains(1u));
    EXPECT_FALSE(names.contains(0u));
    EXPECT_EQ(readProcessPath(::getpid()), path);
}

TEST(LinuxProcesses, ChildIsKilledAndGone)
{
    Child child;
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(readProcessPath(child.pid()), ownExecutable());
    const std::optional<std::uint64_t> started = readProcessStartTime(child.pid());
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(terminateProcess(child.pid(), started), TerminateOutcome::terminated);
    const int status = child.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(terminateProcess(child.pid(), started), TerminateOutcome::notFound);
    EXPECT_EQ(terminateProcess(child.pid(), std::nullopt), TerminateOutcome::notFound);
    EXPECT_EQ(readProcessPath(child.pid()), std::nullopt);
    EXPECT_FALSE(readProcessNames().contains(std::uint32_t(child.pid())));
}

TEST(LinuxProcesses, TerminatedProcessSocketsAreGoneWhenItReturns)
{
    int ports[2];
    ASSERT_EQ(::pipe(ports), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A listener on loopback whose port the parent learns through the pipe.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ::_exit(1);
        const std::uint16_t port = ntohs(address.sin_port);
        if (::write(ports[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ASSERT_GT(pid, 0);
    std::uint16_t port = 0;
    ASSERT_EQ(::read(ports[0], &port, sizeof port), ssize_t(sizeof port));
    ::close(ports[0]);
    ::close(ports[1]);

    // Its very listener: the same port may be in use on another address or family.
    const auto listed = [port] {
        for (const RawSocketRow& row : readSocketTables().rows)
            if (row.isTcp && !row.isIpV6 && row.localAddress == "127.0.0.1" && row.localPort == port)
                return true;
        return false;
    };
    EXPECT_TRUE(listed());
    EXPECT_EQ(terminateProcess(pid, std::nullopt), TerminateOutcome::terminated);
    // Not reaped yet: the child is a zombie, but its sockets are closed.
    EXPECT_FALSE(listed()) << "a refresh right after the termination still lists its listener";
    ::waitpid(pid, nullptr, 0);
}

TEST(LinuxProcesses, SystemPidsAreNeverTerminated)
{
    for (std::int64_t pid = 0; pid <= 4; ++pid)
        EXPECT_EQ(terminateProcess(pid, std::nullopt), TerminateOutcome::refused) << pid;
}

TEST(LinuxProcesses, ElevationIsEffectiveRoot)
{
    EXPECT_EQ(isElevated(), ::geteuid() == 0);
}

// A scan and a termination run on workers of their own at the same time; the
// handles of one must never reach the other.
TEST(LinuxProcesses, ScanAndTerminationRunTogether)
{
    std::atomic<bool> done{false};
    std::atomic<int> pathMisses{0};
    std::thread scanner([&] {
        while (!done.load()) {
            const ProcessNames names = readProcessNames();
            readServicesByPid();
            if (readProcessPath(::getpid()) != ownExecutable() || names.empty())
                ++pathMisses;
        }
    });
    for (int i = 0; i < 20; ++i) {
        Child child;
        ASSERT_GT(child.pid(), 0);
        EXPECT_EQ(terminateProcess(child.pid(), readProcessStartTime(child.pid())),
                  TerminateOutcome::terminated);
        const int status = child.reap();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    done = true;
    scanner.join();
    EXPECT_EQ(pathMisses.load(), 0);
}

// A handle names the process it was opened for: once that process is gone, the
// handle answers nothing, even if the pid were given to another process.
TEST(LinuxProcessHandles, HandleOutlivesItsProcessWithoutNamingAnother)
{
    Child child;
    ASSERT_GT(child.pid(), 0);
    const Handle handle = linuxapi::OpenProcess(0x1000 | ProcessTerminate, 0, child.pid());
    ASSERT_GT(handle, 0);
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    child.reap();

    char16_t buffer[4096];
    std::uint32_t size = 4096;
    EXPECT_EQ(linuxapi::QueryFullProcessImageNameW(handle, 0, buffer, &size), 0);
    EXPECT_EQ(linuxapi::TerminateProcess(handle, 1), 0);
    EXPECT_EQ(linuxapi::CloseHandle(handle), 1);
}

TEST(LinuxProcessHandles, ImageNameFollowsTheSizeCellContract)
{
    const Handle handle = linuxapi::OpenProcess(ProcessQueryLimitedInformation, 0, ::getpid());
    ASSERT_GT(handle, 0);
    const std::u16string path = ownExecutable();
    std::vector<char16_t> buffer(path.size() + 4, u'#');

    std::uint32_t size = static_cast<std::uint32_t>(path.size());  // no room for the zero
    EXPECT_EQ(linuxapi::QueryFullProcessImageNameW(handle, 0, buffer.data(), &size), 0);

    size = static_cast<std::uint32_t>(path.size() + 1);
    ASSERT_NE(linuxapi::QueryFullProcessImageNameW(handle, 0, buffer.data(), &size), 0);
    EXPECT_EQ(size, path.size());
    EXPECT_EQ(std::u16string(buffer.data(), size), path);
    EXPECT_EQ(buffer[size], 0);

    // Opened for querying only: not for termination.
    EXPECT_EQ(linuxapi::TerminateProcess(handle, 1), 0);
    EXPECT_EQ(linuxapi::CloseHandle(handle), 1);
    EXPECT_EQ(linuxapi::CloseHandle(handle), 0);
    EXPECT_EQ(linuxapi::QueryFullProcessImageNameW(handle, 0, buffer.data(), &size), 0);
}

TEST(LinuxProcessHandles, KindsOfHandlesDoNotMix)
{
    const Handle snapshot = linuxapi::CreateToolhelp32Snapshot(Th32csSnapProcess, 0);
    const Handle manager = linuxapi::OpenSCManagerW(nullptr, nullptr, ScManagerEnumerateService);
    const Handle process = linuxapi::OpenProcess(ProcessQueryLimitedInformation, 0, ::getpid());
    ASSERT_GT(snapshot, 0);
    ASSERT_GT(manager, 0);
    ASSERT_GT(process, 0);
    EXPECT_NE(snapshot, manager);
    EXPECT_NE(manager, process);

    std::array<std::uint8_t, ProcessEntrySize> entry{};
    std::uint32_t wrongSize = 556;
    std::memcpy(entry.data(), &wrongSize, 4);
    EXPECT_EQ(linuxapi::Process32FirstW(snapshot, entry.data()), 0);
    std::uint32_t size = ProcessEntrySize;
    std::memcpy(entry.data(), &size, 4);
    EXPECT_EQ(linuxapi::Process32FirstW(manager, entry.data()), 0);
    EXPECT_NE(linuxapi::Process32FirstW(snapshot, entry.data()), 0);

    EXPECT_EQ(linuxapi::CloseServiceHandle(process), 0);
    EXPECT_EQ(linuxapi::CloseHandle(manager), 0);
    EXPECT_EQ(linuxapi::CloseServiceHandle(manager), 1);
    EXPECT_EQ(linuxapi::CloseHandle(snapshot), 1);
    EXPECT_EQ(linuxapi::CloseHandle(process), 1);
    EXPECT_EQ(linuxapi::CloseHandle(0), 0);
    EXPECT_EQ(linuxapi::OpenProcess(ProcessQueryLimitedInformation, 0, 0), 0);
}

// Without root, a process of another user is neither terminated nor has its
// image read: the check runs in a child that gives up root.
TEST(LinuxProcessHandles, OtherUsersProcessesAreRefusedWithoutRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a child as another user";
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        if (linuxapi::OpenProcess(ProcessTerminate, 0, parent) != 0 ||
            linuxapi::GetLastError() != ErrorAccessDenied)
            ::_exit(11);
        if (terminateProcess(parent, readProcessStartTime(parent)) !=
            TerminateOutcome::accessDenied)
            ::_exit(14);
        const Handle query = linuxapi::OpenProcess(ProcessQueryLimitedInformation, 0, parent);
        if (query == 0)
            ::_exit(12);
        char16_t buffer[4096];
        std::uint32_t size = 4096;
        if (linuxapi::QueryFullProcessImageNameW(query, 0, buffer, &size) != 0)
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Every service names a process that the process list knows, and that
// process's cgroup says so.
TEST(LinuxServices, EveryServiceRunsInAListedProcess)
{
    const ServicesByPid services = readServicesByPid();
    const ProcessNames names = readProcessNames();
    for (const auto& [pid, units] : services) {
        ASSERT_EQ(units.size(), 1u);
        EXPECT_TRUE(names.contains(pid)) << pid;
        std::ifstream cgroup("/proc/" + std::to_string(pid) + "/cgroup");
        const std::string text((std::istreambuf_iterator<char>(cgroup)), {});
        EXPECT_EQ(linuxapi::utf8ToUtf16(linuxapi::serviceUnitFromCgroup(text)), units.front());
    }
}

}  // namespace
