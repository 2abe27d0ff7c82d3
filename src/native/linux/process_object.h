// SPDX-License-Identifier: MIT
#pragma once

// A process handle of our exports: the process's /proc/[pid] directory, held
// open. The directory stays bound to the process it was opened for: once that
// process is reaped, every lookup below it fails with ESRCH, even when its pid
// has gone to another process; and the kernel takes it as a pidfd for
// signals. Every read of a handle goes through it, so a handle never describes
// or ends a process other than its own, and it names the process that the
// scan saw in the same /proc, also when our pid namespace is not that of /proc.

#include <cstdint>
#include <optional>
#include <string>

#include "handle_table.h"
#include "posix_io.h"
#include "proc_reader.h"
#include "proc_text.h"

namespace tavrel::native::linuxapi {

class ProcessObject final : public KernelObject {
public:
    ProcessObject(UniqueFd directory, std::uint32_t access)
        : m_directory(std::move(directory)), m_access(access) {}

    // Opens /proc/[pid]; null with errno set when it cannot be opened.
    static std::shared_ptr<ProcessObject> open(std::uint32_t pid, std::uint32_t access);

    bool allows(std::uint32_t access) const { return (m_access & access) != 0; }
    // Any of the query rights: the limited one is part of the full one.
    bool allowsQuery() const;

    // A file of the process's directory; absent with errno set when unreadable.
    std::optional<std::string> readFile(const char* name, std::size_t limit) const;
    std::optional<ProcStat> stat() const;
    std::optional<ImageFile> image() const;

    // pidfd_send_signal(2); 0 on success, else -1 with errno set.
    int signal(int signal) const;

    // The wall-clock time of the system's boot, from the stat file of the same
    // /proc, in seconds since 1970.
    std::optional<std::uint64_t> bootTime() const;

private:
    UniqueFd m_directory;
    std::uint32_t m_access;
};

}  // namespace tavrel::native::linuxapi
