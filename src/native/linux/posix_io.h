// SPDX-License-Identifier: MIT
#pragma once

// The POSIX plumbing of our Linux exports: owned descriptors, whole-file and
// link reads, pid names and directory walks. Every read reports failure as an
// empty result with errno left as the failing call set it, so callers that
// must tell "gone" (ENOENT, ESRCH) from "out of descriptors" (EMFILE) can.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavrel::native::linuxapi {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// openat(2) with O_CLOEXEC; `dirFd` AT_FDCWD resolves `path` as usual.
UniqueFd openAt(int dirFd, const char* path, int flags);

// A directory opened for reading its entries or for openat(2) below it.
inline UniqueFd openDirectory(int dirFd, const char* path)
{
    return openAt(dirFd, path, O_RDONLY | O_DIRECTORY);
}

// The whole content of an open file, at most `limit` bytes; absent when a read
// fails (EINTR is retried).
std::optional<std::string> readAll(int fd, std::size_t limit);

// The whole content of `path` below `dirFd`, at most `limit` bytes; absent
// when it cannot be opened or read.
std::optional<std::string> readFileAt(int dirFd, const char* path, std::size_t limit);

// The target of a symbolic link below `dirFd`, or absent: also when it is
// longer than `limit` bytes, since readlink(2) cuts without saying so.
std::optional<std::string> readLinkAt(int dirFd, const char* path, std::size_t limit = 65536);

// A /proc entry name as a pid: decimal digits only, not 0, fits 32 bits.
std::optional<std::uint32_t> parsePid(std::string_view name);

// Calls `visit(name)` for every entry of an open directory but "." and "..",
// until it returns false. getdents64 straight into one buffer: no DIR
// allocation per directory, which a walk over every process's fd folder would
// pay thousands of times. False when reading the directory failed (errno set);
// a visit that stops the walk is not a failure.
template <typename Visit>
bool forEachDirEntry(int dirFd, Visit&& visit)
{
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t n = ::getdents64(dirFd, buffer, sizeof(buffer));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name != "." && name != ".." && !visit(name))
                return true;
        }
    }
}

}  // namespace tavrel::native::linuxapi
