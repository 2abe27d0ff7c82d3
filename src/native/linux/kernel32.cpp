// SPDX-License-Identifier: MIT
#include "kernel32.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "handle_table.h"
#include "last_error.h"
#include "process_object.h"
#include "proc_reader.h"
#include "utf.h"

namespace tavrel::native::linuxapi {

namespace {

// How long TerminateProcess waits for the process to be gone; a process stuck
// in uninterruptible sleep is left to end on its own.
constexpr auto TerminationSettle = std::chrono::seconds(1);
constexpr auto TerminationPollFirst = std::chrono::microseconds(200);
constexpr auto TerminationPollMax = std::chrono::milliseconds(10);

// FILETIME counts 100 ns from 1601-01-01; the Unix epoch is this many after.
constexpr std::uint64_t UnixEpochFileTime = 116'444'736'000'000'000;
constexpr std::uint64_t FileTimeTicksPerSecond = 10'000'000;

class ProcessSnapshot final : public KernelObject {
public:
    struct Entry {
        std::uint32_t pid;
        std::uint32_t parentPid;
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
        std::memcpy(record + ProcessEntryParentOffset, &entry.parentPid, sizeof entry.parentPid);
        // Room for the zero after the name; a name cut there keeps its last
        // character whole rather than end in half a surrogate pair.
        const std::u16string_view name = cutUtf16(entry.name, ProcessEntryNameUnits - 1);
        std::memcpy(record + ProcessEntryNameOffset, name.data(), name.size() * sizeof(char16_t));
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::size_t m_next = 0;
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

// The process of a handle if it was opened with one of `access`; otherwise
// null, with the last error set as Windows sets it.
std::shared_ptr<ProcessObject> processFor(Handle process, std::uint32_t access)
{
    auto object = handleTable().find<ProcessObject>(process);
    if (!object) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    if (!object->allows(access)) {
        setLastError(ErrorAccessDenied);
        return nullptr;
    }
    return object;
}

std::shared_ptr<ProcessObject> processForQuery(Handle process)
{
    return processFor(process, ProcessQueryLimitedInformation | ProcessQueryInformation);
}

// Whether a killed process has let go of what it held, its sockets included:
// reaped (its directory answers ESRCH), or a zombie whose other threads are
// gone too (an exited thread group leader stays until the last thread ends).
bool hasExited(const ProcessObject& process)
{
    const std::optional<ProcStat> stat = process.stat();
    return !stat || ((stat->state == 'Z' || stat->state == 'X') && stat->threads <= 1);
}

void writeFileTime(void* at, std::uint64_t ticks)
{
    const std::uint32_t halves[2] = {std::uint32_t(ticks), std::uint32_t(ticks >> 32)};
    std::memcpy(at, halves, sizeof halves);
}

std::uint64_t fileTimeOfTicks(std::uint64_t clockTicks, std::uint64_t ticksPerSecond)
{
    return clockTicks / ticksPerSecond * FileTimeTicksPerSecond +
           clockTicks % ticksPerSecond * FileTimeTicksPerSecond / ticksPerSecond;
}

}  // namespace

Handle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t)
{
    // Only the process list is implemented; module, heap and thread lists are not.
    if ((flags & Th32csSnapProcess) == 0) {
        setLastError(ErrorInvalidParameter);
        return InvalidHandle;
    }
    // Names are taken now, as the pids are: a process that ends while the list is
    // walked is still listed with its name, as it was when the snapshot was taken.
    const ProcReader proc;
    std::vector<ProcessSnapshot::Entry> entries;
    for (std::uint32_t pid : proc.listPids()) {
        const std::optional<ProcStat> stat = proc.stat(pid);
        // A name keeps the bytes that are not UTF-8, as a path does: an export
        // must not give the name of another, valid program.
        entries.push_back({pid, stat ? stat->parentPid : 0, utf8ToUtf16(proc.processName(pid), IllFormed::escape)});
    }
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
    if (processId == 0 || processId > std::uint32_t(std::numeric_limits<pid_t>::max())) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    auto process = ProcessObject::open(processId, desiredAccess);
    if (!process) {
        setLastError(errorOfErrno(errno));
        return 0;
    }
    // Refuse termination rights as the kernel would refuse the signal. The check
    // goes through the process's directory, so it asks about this very process.
    if ((desiredAccess & ProcessTerminate) != 0 && process->signal(0) != 0) {
        setLastError(errorOfErrno(errno));
        return 0;
    }
    return handleTable().add(std::move(process));
}

std::int32_t QueryFullProcessImageNameW(Handle process, std::uint32_t, char16_t* buffer,
                                        std::uint32_t* size)
{
    if (!buffer || !size) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    const auto object = processForQuery(process);
    if (!object)
        return 0;
    const std::optional<ImageFile> image = object->image();
    if (!image || image->path.empty()) {
        setLastError(errorOfErrno(errno));
        return 0;
    }
    // A name that is not UTF-8 must not read as another, valid name.
    const std::u16string path = utf8ToUtf16(image->path, IllFormed::escape);
    if (path.size() >= *size) {
        setLastError(ErrorInsufficientBuffer);
        return 0;
    }
    std::memcpy(buffer, path.data(), path.size() * sizeof(char16_t));
    buffer[path.size()] = 0;
    *size = static_cast<std::uint32_t>(path.size());
    return 1;
}

std::int32_t CloseHandle(Handle handle)
{
    if (handleTable().remove<KernelObject>(handle))
        return 1;
    setLastError(ErrorInvalidHandle);
    return 0;
}

// The exit code cannot be chosen on Linux: a killed process reports SIGKILL.
std::int32_t TerminateProcess(Handle process, std::uint32_t)
{
    const auto object = processFor(process, ProcessTerminate);
    if (!object)
        return 0;
    if (object->signal(SIGKILL) != 0) {
        // Windows refuses to end a process that has already ended as well.
        setLastError(ErrorAccessDenied);
        return 0;
    }
    // The kill is delivered asynchronously. A short wait for the process to be
    // gone keeps the refresh that follows a termination from still listing the
    // dead process's sockets, now without an owner.
    const auto deadline = std::chrono::steady_clock::now() + TerminationSettle;
    auto pause = std::chrono::duration_cast<std::chrono::microseconds>(TerminationPollFirst);
    while (!hasExited(*object) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, TerminationPollMax);
    }
    return 1;
}

std::int32_t GetProcessTimes(Handle process, void* creationTime, void* exitTime, void* kernelTime,
                             void* userTime)
{
    if (!creationTime || !exitTime || !kernelTime || !userTime) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    const auto object = processForQuery(process);
    if (!object)
        return 0;
    const std::optional<ProcStat> stat = object->stat();
    const std::optional<std::uint64_t> bootTime = stat ? object->bootTime() : std::nullopt;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!stat || !bootTime || ticksPerSecond <= 0) {
        setLastError(ErrorAccessDenied);
        return 0;
    }
    const auto hz = static_cast<std::uint64_t>(ticksPerSecond);
    writeFileTime(creationTime, UnixEpochFileTime + *bootTime * FileTimeTicksPerSecond +
                                    fileTimeOfTicks(stat->startTicks, hz));
    writeFileTime(exitTime, 0);  // still running, or a zombie whose end is not kept
    writeFileTime(kernelTime, fileTimeOfTicks(stat->systemTicks, hz));
    writeFileTime(userTime, fileTimeOfTicks(stat->userTicks, hz));
    return 1;
}

std::uint32_t GetLastError()
{
    return lastError();
}

bool isImageDeleted(Handle process)
{
    const auto object = handleTable().find<ProcessObject>(process);
    if (!object || !object->allowsQuery())
        return false;
    const std::optional<ImageFile> image = object->image();
    return image && image->deleted;
}

}  // namespace tavrel::native::linuxapi
