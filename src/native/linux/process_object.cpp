// SPDX-License-Identifier: MIT
#include "process_object.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "../native_api.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr std::size_t StatFileLimit = 4096;
// /proc/stat has a line per CPU before btime.
constexpr std::size_t ProcStatLimit = std::size_t(4) << 20;

std::int64_t nanoseconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::shared_ptr<ProcessObject> ProcessObject::open(std::uint32_t pid, std::uint32_t access)
{
    const std::string path = "/proc/" + std::to_string(pid);
    UniqueFd directory = openDirectory(AT_FDCWD, path.c_str());
    if (!directory)
        return nullptr;
    return std::make_shared<ProcessObject>(std::move(directory), access);
}

bool ProcessObject::allowsQuery() const
{
    return allows(ProcessQueryLimitedInformation | ProcessQueryInformation);
}

std::optional<std::string> ProcessObject::readFile(const char* name, std::size_t limit) const
{
    return readFileAt(m_directory.get(), name, limit);
}

std::optional<ProcStat> ProcessObject::stat() const
{
    const std::optional<std::string> text = readFile("stat", StatFileLimit);
    return text ? parseProcStat(*text) : std::nullopt;
}

std::optional<ImageFile> ProcessObject::image() const
{
    return readImageAt(m_directory.get(), "exe");
}

int ProcessObject::signal(int signal) const
{
    // glibc 2.36 has a wrapper for this, older ones do not; the system call is
    // the same everywhere since Linux 5.1, which also takes /proc/[pid] for it.
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, m_directory.get(), signal, nullptr, 0));
}

// btime is the wall clock at boot in whole seconds, fixed until the wall clock
// is set. Reading it walks the counters of every CPU, so it is read again only
// when the wall clock has moved against the boot clock since the last read;
// the same value for every read keeps start times equal from scan to scan.
std::optional<std::uint64_t> ProcessObject::bootTime() const
{
    static std::mutex mutex;
    static std::optional<std::uint64_t> cached;
    static std::int64_t cachedOffset = 0;
    constexpr std::int64_t Tolerance = 100'000'000;  // the two clocks are not read at once

    const std::int64_t offset = nanoseconds(CLOCK_REALTIME) - nanoseconds(CLOCK_BOOTTIME);
    std::lock_guard lock(mutex);
    if (cached && std::llabs(offset - cachedOffset) < Tolerance)
        return cached;
    const std::optional<std::string> text = readFile("../stat", ProcStatLimit);
    std::optional<std::uint64_t> bootTime = text ? parseBootTime(*text) : std::nullopt;
    if (bootTime) {
        cached = bootTime;
        cachedOffset = offset;
    }
    return bootTime;
}

}  // namespace tavrel::native::linuxapi
