// SPDX-License-Identifier: MIT
#include "posix_io.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace tavrel::native::linuxapi {

// Opens and reads files through owned descriptors, giving back optional strings that are absent on
// failure. readFileAt chains openAt and readAll, and its descriptor closes as it returns. That
// close would be able to overwrite the error of a failed read, so reset puts errno back and
// callers can still tell one failure from another.
void UniqueFd::reset(int fd)
{
    if (m_fd >= 0) {
        // close(2) may clobber errno, which callers read after a failed open.
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
    }
    m_fd = fd;
}

UniqueFd openAt(int dirFd, const char* path, int flags)
{
    return UniqueFd(::openat(dirFd, path, flags | O_CLOEXEC));
}

std::optional<std::string> readAll(int fd, std::size_t limit)
{
    std::string content;
    char chunk[4096];
    while (content.size() < limit) {
        // Asking for no more than the room left keeps the result within `limit`; a longer file is
        // cut there without an error.
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - content.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        content.append(chunk, static_cast<std::size_t>(got));
    }
    return content;
}

std::optional<std::string> readFileAt(int dirFd, const char* path, std::size_t limit)
{
    const UniqueFd fd = openAt(dirFd, path, O_RDONLY);
    if (!fd)
        return std::nullopt;
    return readAll(fd.get(), limit);
}

std::optional<std::string> readLinkAt(int dirFd, const char* path, std::size_t limit)
{
    for (std::size_t capacity = 256; ; capacity *= 4) {
        // One byte beyond `limit` tells a target of exactly `limit` bytes from a longer one: for
        // 65536 the sizes run 256, 1024, 4096, 16384, 65536, 65537.
        capacity = std::min(capacity, limit + 1);
        std::string target(capacity, '\0');
        const ssize_t length = ::readlinkat(dirFd, path, target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        // A result that fills the buffer may have been cut.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        if (capacity > limit) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
    }
}

std::optional<std::uint32_t> parsePid(std::string_view name)
{
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // A number out of range, like 4294967296, sets `error`; trailing text, as in "12a", leaves
    // `end` short of the name's end.
    if (name.empty() || error != std::errc() || end != name.data() + name.size() || pid == 0)
        return std::nullopt;
    return pid;
}

}  // namespace tavrel::native::linuxapi
