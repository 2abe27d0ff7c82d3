// SPDX-License-Identifier: MIT
#include "socket_owners.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "posix_io.h"

namespace tavrel::native::linuxapi {

std::uint64_t socketInodeOfLink(std::string_view link)
{
    constexpr std::string_view prefix = "socket:[";
    if (link.size() < prefix.size() + 2 || !link.starts_with(prefix) || link.back() != ']')
        return 0;
    std::uint64_t inode = 0;
    const char* first = link.data() + prefix.size();
    const char* last = link.data() + link.size() - 1;
    const auto [end, error] = std::from_chars(first, last, inode);
    return error == std::errc{} && end == last ? inode : 0;
}

namespace {

// Failures that say nothing about the process being looked at, only that we
// could not look.
bool outOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

}  // namespace

SocketOwners SocketOwners::scan(const std::string& procRoot)
{
    SocketOwners owners;
    const UniqueFd proc = openDirectory(AT_FDCWD, procRoot.c_str());
    if (!proc) {
        if (outOfResources(errno))
            owners.m_error = errno;
        return owners;
    }

    const auto stopOn = [&](int error) {
        if (!outOfResources(error))
            return false;
        owners.m_error = error;
        return true;
    };
    const bool listed = forEachDirEntry(proc.get(), [&](std::string_view name) {
        const std::optional<std::uint32_t> pid = parsePid(name);
        if (!pid)
            return true;
        char path[32];
        const auto written = std::string_view(name).copy(path, sizeof(path) - 4);
        std::memcpy(path + written, "/fd", 4);
        const UniqueFd fds = openDirectory(proc.get(), path);
        if (!fds)
            return !stopOn(errno);
        bool stopped = false;
        const bool read = forEachDirEntry(fds.get(), [&](std::string_view fdName) {
            char link[64];
            const ssize_t length = ::readlinkat(fds.get(), fdName.data(), link, sizeof(link));
            if (length < 0) {
                stopped = stopOn(errno);
                // The kernel checks access once per process (ptrace rules), so
                // one refusal stands for all of its descriptors.
                return !stopped && errno != EACCES;
            }
            if (static_cast<std::size_t>(length) < sizeof(link)) {
                if (const auto inode = socketInodeOfLink({link, static_cast<std::size_t>(length)}))
                    owners.add(inode, *pid);
            }
            return true;
        });
        return !stopped && (read || !stopOn(errno));
    });
    if (!listed)
        stopOn(errno);
    return owners;
}

void SocketOwners::add(std::uint64_t inode, std::uint32_t pid)
{
    auto [it, inserted] = m_owners.try_emplace(inode, pid);
    if (!inserted && pid < it->second)
        it->second = pid;
}

std::uint32_t SocketOwners::ownerOf(std::uint64_t inode) const
{
    const auto it = m_owners.find(inode);
    return it == m_owners.end() ? 0 : it->second;
}

}  // namespace tavrel::native::linuxapi
