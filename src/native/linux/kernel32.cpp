// SPDX-License-Identifier: MIT
#include "kernel32.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "handle_table.h"
#include "posix_io.h"
#include "proc_reader.h"
#include "utf.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr std::uint32_t ProcessQueryInformation = 0x0400;

// glibc 2.36 has wrappers for these, older ones do not; the system calls are
// the same everywhere since Linux 5.3.
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// How long TerminateProcess waits for the process to be gone; a process stuck
// in uninterruptible sleep is left to end on its own.
constexpr int TerminationSettleMs = 1000;

int pidfdSendSignal(int pidfd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

class ProcessSnapshot final : public HandleObject {
public:
    struct Entry {
        std::uint32_t pid;
        std::u16string name;
    };

    explicit ProcessSnapshot(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

    // Fills the caller's entry with the next process, or gives false at the end.
    bool fill(bool first, std::uint8_t* record)
    {
        std::lock_guard lock(m_mutex);
        if (first)
            m_next = 0;
        if (m_next >= m_entries.size())
            return false;
        const Entry& entry = m_entries[m_next++];
        // Everything after dwSize is ours to write; fields we do not know stay zero.
        std::memset(record + 4, 0, ProcessEntrySize - 4);
        std::memcpy(record + ProcessEntryPidOffset, &entry.pid, sizeof entry.pid);
        const std::size_t units = std::min(entry.name.size(), ProcessEntryNameUnits - 1);
        std::memcpy(record + ProcessEntryNameOffset, entry.name.data(), units * sizeof(char16_t));
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::size_t m_next = 0;
};

// A process named by a pidfd, so the handle keeps naming the process it was
// opened for even when its pid is later reused by another one.
class ProcessObject final : public HandleObject {
public:
    ProcessObject(UniqueFd pidfd, std::uint32_t pid, std::uint32_t access)
        : m_pidfd(std::move(pidfd)), m_pid(pid), m_access(access) {}

    int pidfd() const { return m_pidfd.get(); }
    std::uint32_t pid() const { return m_pid; }
    bool allows(std::uint32_t access) const { return (m_access & access) != 0; }

    // Signal 0 checks existence; EPERM means alive but not ours to signal.
    bool isAlive() const { return pidfdSendSignal(m_pidfd.get(), 0) == 0 || errno == EPERM; }

private:
    UniqueFd m_pidfd;
    std::uint32_t m_pid;
    std::uint32_t m_access;
};

std::int32_t nextProcess(Handle snapshot, void* entry, bool first)
{
    if (!entry)
        return 0;
    auto* record = static_cast<std::uint8_t*>(entry);
    std::uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    if (size != ProcessEntrySize)
        return 0;
    const auto object = handleTable().find<ProcessSnapshot>(snapshot);
    return object && object->fill(first, record) ? 1 : 0;
}

}  // namespace

Handle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t)
{
    // Only the process list is implemented; module, heap and thread lists are not.
    if ((flags & Th32csSnapProcess) == 0)
        return InvalidHandle;
    // Names are taken now, as the pids are: a process that ends while the list is
    // walked is still listed with its name, as it was when the snapshot was taken.
    const ProcReader proc;
    std::vector<ProcessSnapshot::Entry> entries;
    for (std::uint32_t pid : proc.listPids())
        entries.push_back({pid, utf8ToUtf16(proc.processName(pid))});
    return handleTable().add(std::make_shared<ProcessSnapshot>(std::move(entries)));
}

std::int32_t Process32FirstW(Handle snapshot, void* entry)
{
    return nextProcess(snapshot, entry, true);
}

std::int32_t Process32NextW(Handle snapshot, void* entry)
{
    return nextProcess(snapshot, entry, false);
}

Handle OpenProcess(std::uint32_t desiredAccess, std::int32_t, std::uint32_t processId)
{
    if (processId == 0 || processId > std::uint32_t(std::numeric_limits<pid_t>::max()))
        return 0;
    UniqueFd pidfd(pidfdOpen(static_cast<pid_t>(processId)));
    if (!pidfd)
        return 0;
    const int fd = pidfd.get();
    auto process = std::make_shared<ProcessObject>(std::move(pidfd), processId, desiredAccess);
    // Refuse termination rights as the kernel would refuse the signal. The check
    // goes through the pidfd, so it asks about this very process.
    if ((desiredAccess & ProcessTerminate) != 0 && pidfdSendSignal(fd, 0) != 0)
        return 0;
    return handleTable().add(std::move(process));
}

std::int32_t QueryFullProcessImageNameW(Handle process, std::uint32_t, char16_t* buffer,
                                        std::uint32_t* size)
{
    if (!buffer || !size)
        return 0;
    const auto object = handleTable().find<ProcessObject>(process);
    if (!object || !object->allows(ProcessQueryLimitedInformation | ProcessQueryInformation))
        return 0;
    const std::optional<std::string> target = ProcReader().exeTarget(object->pid());
    // Read first, then confirm our process still lives: had it ended and its pid
    // gone to another process, the link read would describe the wrong program.
    if (!target || target->empty() || !object->isAlive())
        return 0;
    const std::u16string path = utf8ToUtf16(*target);
    if (path.size() >= *size)
        return 0;
    std::memcpy(buffer, path.data(), path.size() * sizeof(char16_t));
    buffer[path.size()] = 0;
    *size = static_cast<std::uint32_t>(path.size());
    return 1;
}

std::int32_t CloseHandle(Handle handle)
{
    return handleTable().remove<ProcessObject>(handle) ||
                   handleTable().remove<ProcessSnapshot>(handle)
               ? 1
               : 0;
}

// The exit code cannot be chosen on Linux: a killed process reports SIGKILL.
std::int32_t TerminateProcess(Handle process, std::uint32_t)
{
    const auto object = handleTable().find<ProcessObject>(process);
    if (!object || !object->allows(ProcessTerminate))
        return 0;
    if (pidfdSendSignal(object->pidfd(), SIGKILL) != 0)
        return 0;
    // The kill is delivered asynchronously. A pidfd turns readable once its
    // process has exited and its descriptors, sockets included, are closed; a
    // short wait for that keeps the refresh that follows a termination from
    // still listing the dead process's sockets, now without an owner.
    pollfd exited{.fd = object->pidfd(), .events = POLLIN, .revents = 0};
    ::poll(&exited, 1, TerminationSettleMs);
    return 1;
}

}  // namespace tavrel::native::linuxapi
