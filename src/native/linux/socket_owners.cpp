// SPDX-License-Identifier: MIT
#include "socket_owners.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace tavrel::native::linuxapi {

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Calls `visit(name)` for every entry of an open directory but "." and "..",
// until it returns false. getdents64 straight into one buffer: no DIR
// allocation per process.
template <typename Visit>
void forEachEntry(int dirFd, Visit&& visit)
{
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t n = ::getdents64(dirFd, buffer, sizeof(buffer));
        if (n <= 0)
            return;
        for (ssize_t offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name != "." && name != ".." && !visit(name))
                return;
        }
    }
}

std::uint32_t parsePid(std::string_view name)
{
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    return error == std::errc{} && end == name.data() + name.size() ? pid : 0;
}

}  // namespace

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

SocketOwners SocketOwners::scan(const std::string& procRoot)
{
    SocketOwners owners;
    Fd proc(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (proc.get() < 0)
        return owners;

    forEachEntry(proc.get(), [&](std::string_view name) {
        const std::uint32_t pid = parsePid(name);
        if (pid == 0)
            return true;
        char path[32];
        const auto written = std::string_view(name).copy(path, sizeof(path) - 4);
        std::memcpy(path + written, "/fd", 4);
        Fd fds(::openat(proc.get(), path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fds.get() < 0)
            return true;
        forEachEntry(fds.get(), [&](std::string_view fdName) {
            char link[64];
            const ssize_t length = ::readlinkat(fds.get(), fdName.data(), link, sizeof(link));
            // The kernel checks access once per process (ptrace rules), so one
            // refusal stands for all of its descriptors.
            if (length < 0 && errno == EACCES)
                return false;
            if (length > 0 && static_cast<std::size_t>(length) < sizeof(link)) {
                if (const auto inode = socketInodeOfLink({link, static_cast<std::size_t>(length)}))
                    owners.add(inode, pid);
            }
            return true;
        });
        return true;
    });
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
