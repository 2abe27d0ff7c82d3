// SPDX-License-Identifier: MIT
#include "proc_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "posix_io.h"
#include "proc_text.h"

namespace tavrel::native::linuxapi {

namespace {

// comm is at most 16 bytes and only the first argument of cmdline is used, so
// a small cap is enough; cgroup lines are paths, one per hierarchy.
constexpr std::size_t SmallFileLimit = 8192;
// stat is one line of numbers after a name of at most 64 bytes.
constexpr std::size_t StatFileLimit = 4096;
constexpr std::size_t CgroupFileLimit = 65536;

std::string readFile(const std::string& path, std::size_t limit)
{
    return readFileAt(AT_FDCWD, path.c_str(), limit).value_or(std::string());
}

}  // namespace

std::optional<ImageFile> readImageAt(int dirFd, const char* exeLink)
{
    std::optional<std::string> target = readLinkAt(dirFd, exeLink);
    if (!target)
        return std::nullopt;
    ImageFile image{.path = std::move(*target), .deleted = false};
    // Only a name the kernel marked can belong to a file without links, so
    // only such a name costs the stat(2) of the file behind the link.
    struct stat file {};
    if (image.path.ends_with(DeletedMark) && ::fstatat(dirFd, exeLink, &file, 0) == 0 &&
        file.st_nlink == 0) {
        image.deleted = true;
        image.path.resize(image.path.size() - DeletedMark.size());
    }
    return image;
}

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

std::optional<ImageFile> ProcReader::image(std::uint32_t pid) const
{
    return readImageAt(AT_FDCWD, pidPath(pid, "exe").c_str());
}

std::string ProcReader::processName(std::uint32_t pid) const
{
    const std::optional<ImageFile> file = image(pid);
    return chooseProcessName(file ? std::optional(file->path) : std::nullopt,
                             readFile(pidPath(pid, "cmdline"), SmallFileLimit),
                             readFile(pidPath(pid, "comm"), SmallFileLimit));
}

std::optional<ProcStat> ProcReader::stat(std::uint32_t pid) const
{
    const std::optional<std::string> text =
        readFileAt(AT_FDCWD, pidPath(pid, "stat").c_str(), StatFileLimit);
    return text ? parseProcStat(*text) : std::nullopt;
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
