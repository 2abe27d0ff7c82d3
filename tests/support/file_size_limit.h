// SPDX-License-Identifier: MIT
#pragma once

// A write that fails half-way, as on a full disk: while a FileSizeLimit
// lives, the kernel refuses the bytes of any file past `bytes` (EFBIG) in this
// whole process, and the signal it would send for that is ignored. Windows
// has no such limit for a process: there `supported` is false and the tests
// that need it skip.

#ifdef _WIN32

namespace tavrel::test {

class FileSizeLimit {
public:
    static constexpr bool supported = false;
    explicit FileSizeLimit(unsigned long long) {}
    bool set() const { return false; }
};

}  // namespace tavrel::test

#else

#include <csignal>

#include <sys/resource.h>

namespace tavrel::test {

class FileSizeLimit {
public:
    static constexpr bool supported = true;
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{bytes, m_saved.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool set() const { return m_set; }

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

}  // namespace tavrel::test

#endif
