// SPDX-License-Identifier: MIT
#include "proc_reader.h"

#include <algorithm>
#include <map>

#include "posix_io.h"
#include "proc_text.h"

namespace tavrel::native::linuxapi {

namespace {

// comm is at most 16 bytes and only the first argument of cmdline is used, so
// a small cap is enough; cgroup lines are paths, one per hierarchy.
constexpr std::size_t SmallFileLimit = 8192;
constexpr std::size_t CgroupFileLimit = 65536;

std::string readFile(const std::string& path, std::size_t limit)
{
    return readFileAt(AT_FDCWD, path.c_str(), limit).value_or(std::string());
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
    const UniqueFd directory = openDirectory(AT_FDCWD, m_root.c_str());
    if (!directory)
        return pids;
    forEachDirEntry(directory.get(), [&pids](std::string_view name) {
        if (auto pid = parsePid(name))
            pids.push_back(*pid);
        return true;
    });
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<std::string> ProcReader::exeTarget(std::uint32_t pid) const
{
    return readLinkAt(AT_FDCWD, pidPath(pid, "exe").c_str());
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
