// SPDX-License-Identifier: MIT
#include "proc_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <memory>

#include "proc_text.h"

namespace tavrel::native::linuxapi {

namespace {

// comm is at most 16 bytes and only the first argument of cmdline is used, so
// a small cap is enough; cgroup lines are paths, one per hierarchy.
constexpr std::size_t SmallFileLimit = 8192;
constexpr std::size_t CgroupFileLimit = 65536;
constexpr std::size_t LinkLimit = 65536;

std::string readFile(const std::string& path, std::size_t limit)
{
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char chunk[4096];
    while (content.size() < limit) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - content.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

std::optional<std::string> readLink(const std::string& path)
{
    for (std::size_t capacity = 512; capacity <= LinkLimit; capacity *= 4) {
        std::string target(capacity, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        // readlink cuts silently; a result that fills the buffer may be cut.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parsePid(const char* name)
{
    const std::string_view text(name);
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return pid;
}

}  // namespace

ProcReader::ProcReader(std::string root) : m_root(std::move(root)) {}

std::string ProcReader::pidPath(std::uint32_t pid, const char* file) const
{
    return m_root + '/' + std::to_string(pid) + '/' + file;
}

std::vector<std::uint32_t> ProcReader::listPids() const
{
    std::vector<std::uint32_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(m_root.c_str()), ::closedir);
    if (!directory)
        return pids;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (auto pid = parsePid(entry->d_name); pid && *pid != 0)
            pids.push_back(*pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<std::string> ProcReader::exeTarget(std::uint32_t pid) const
{
    return readLink(pidPath(pid, "exe"));
}

std::string ProcReader::processName(std::uint32_t pid) const
{
    return chooseProcessName(exeTarget(pid), readFile(pidPath(pid, "cmdline"), SmallFileLimit),
                             readFile(pidPath(pid, "comm"), SmallFileLimit));
}

std::string ProcReader::serviceUnit(std::uint32_t pid) const
{
    return serviceUnitFromCgroup(readFile(pidPath(pid, "cgroup"), CgroupFileLimit));
}

std::vector<ServiceUnit> ProcReader::serviceUnits() const
{
    // Pids come ascending, so the first one met in a unit is its lowest.
    std::map<std::string, std::uint32_t> units;
    for (std::uint32_t pid : listPids()) {
        std::string unit = serviceUnit(pid);
        if (!unit.empty())
            units.try_emplace(std::move(unit), pid);
    }
    std::vector<ServiceUnit> result;
    result.reserve(units.size());
    for (auto& [name, pid] : units)
        result.push_back({name, pid});
    return result;
}

}  // namespace tavrel::native::linuxapi
