// SPDX-License-Identifier: MIT
// A library loaded with LD_PRELOAD into a program under test that makes chosen
// C library calls fail the way a hostile or exhausted system makes them fail.
// Each call is passed on to the real one (dlsym(RTLD_NEXT)) unless the
// environment asks for a fault:
//
//   TAVREL_FAULT_NETLINK_SOCKET=ERRNO  socket(AF_NETLINK, …) fails with ERRNO
//   TAVREL_FAULT_NETLINK_SILENT=MS     netlink sockets never answer: what is sent
//                                      on them is swallowed, and a receive
//                                      timeout set on them is cut to MS
//                                      milliseconds, so a wait that honours its
//                                      timeout ends soon and one that sets none
//                                      hangs
//   TAVREL_FAULT_TCP_DUMP_DELAY=MS     a sock_diag request for TCP sockets is held
//                                      MS milliseconds before it is sent, so
//                                      that sockets born meanwhile are in the
//                                      dump but came after anything read before
//   TAVREL_FAULT_PROC_NET=ERRNO        opening /proc/net/* fails with ERRNO …
//   TAVREL_FAULT_PROC_NET_FILES=a,b    … only for these files (tcp6, udp, …)
//   TAVREL_FAULT_FD_DIRS=ERRNO         opening a /proc/PID/fd directory fails …
//   TAVREL_FAULT_FD_DIRS_AFTER=N       … once N such opens have succeeded
//   TAVREL_FAULT_SOCKSTAT_MOVING=1     every read of /proc/net/sockstat counts
//                                      one TCP socket more than the read
//                                      before, as if a socket opened between
//                                      any two looks at the counts
//   TAVREL_FAULT_NO_IPV6=1             the kernel has no IPv6: its IPv6 tables,
//                                      counts and settings under /proc are not
//                                      there (ENOENT)
//   TAVREL_FAULT_REPORT=FILE           at exit, one line a fault kind with how
//                                      often it was injected, so that a test
//                                      knows its fault was met, not bypassed
//
// ERRNO is a name (EACCES, EMFILE, …). Only the calls the Linux layer makes are
// covered: openat and open (with their 64-bit and fortified twins), socket,
// send/sendto/sendmsg, setsockopt and close.

// The fortified inline wrappers of open(2) would clash with the definitions here.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

int errnoNamed(const char* name)
{
    static constexpr struct {
        const char* name;
        int value;
    } known[] = {
        {"EACCES", EACCES}, {"EPERM", EPERM},   {"EAFNOSUPPORT", EAFNOSUPPORT},
        {"EPROTONOSUPPORT", EPROTONOSUPPORT},   {"EMFILE", EMFILE},
        {"ENFILE", ENFILE}, {"ENOMEM", ENOMEM}, {"ENOENT", ENOENT},
        {"EIO", EIO},
    };
    if (!name || !*name)
        return 0;
    for (const auto& k : known) {
        if (std::strcmp(k.name, name) == 0)
            return k.value;
    }
    // A misspelt name must not quietly turn the fault off.
    std::fprintf(stderr, "fault_preload: unknown errno name %s\n", name);
    std::abort();
}

long numberNamed(const char* text, long otherwise)
{
    return text && *text ? std::strtol(text, nullptr, 10) : otherwise;
}

struct Settings {
    int netlinkSocket = 0;
    long silentMillis = -1;  // -1: netlink answers as usual
    long tcpDumpDelayMillis = 0;
    int procNet = 0;
    const char* procNetFiles = nullptr;
    int fdDirs = 0;
    long fdDirsAfter = 0;
    bool sockstatMoving = false;
    bool noIpV6 = false;
    const char* report = nullptr;
};

const Settings& settings()
{
    static const Settings s = [] {
        Settings s;
        s.netlinkSocket = errnoNamed(std::getenv("TAVREL_FAULT_NETLINK_SOCKET"));
        s.silentMillis = numberNamed(std::getenv("TAVREL_FAULT_NETLINK_SILENT"), -1);
        s.tcpDumpDelayMillis = numberNamed(std::getenv("TAVREL_FAULT_TCP_DUMP_DELAY"), 0);
        s.procNet = errnoNamed(std::getenv("TAVREL_FAULT_PROC_NET"));
        s.procNetFiles = std::getenv("TAVREL_FAULT_PROC_NET_FILES");
        s.fdDirs = errnoNamed(std::getenv("TAVREL_FAULT_FD_DIRS"));
        s.fdDirsAfter = numberNamed(std::getenv("TAVREL_FAULT_FD_DIRS_AFTER"), 0);
        s.sockstatMoving = numberNamed(std::getenv("TAVREL_FAULT_SOCKSTAT_MOVING"), 0) != 0;
        s.noIpV6 = numberNamed(std::getenv("TAVREL_FAULT_NO_IPV6"), 0) != 0;
        s.report = std::getenv("TAVREL_FAULT_REPORT");
        return s;
    }();
    return s;
}

// How often each fault was injected.
std::atomic<long> netlinkRefused{0};
std::atomic<long> netlinkSwallowed{0};
std::atomic<long> tcpDumpsDelayed{0};
std::atomic<long> procNetRefused{0};
std::atomic<long> fdDirsRefused{0};
std::atomic<long> fdDirsOpened{0};
std::atomic<long> sockstatMoved{0};
std::atomic<long> ipV6Hidden{0};

// The descriptors that are netlink sockets.
constexpr int TrackedFds = 1 << 16;
std::atomic<bool> netlinkFd[TrackedFds];

bool isNetlink(int fd)
{
    return fd >= 0 && fd < TrackedFds && netlinkFd[fd].load();
}

// A netlink socket that is to stay silent.
bool isSilenced(int fd)
{
    return settings().silentMillis >= 0 && isNetlink(fd);
}

// Holds a sock_diag dump request for TCP sockets (either request format) on a
// netlink socket for the time asked.
void delayTcpDump(int fd, const void* message, size_t length)
{
    const long ms = settings().tcpDumpDelayMillis;
    if (ms <= 0 || !isNetlink(fd))
        return;
    nlmsghdr header{};
    if (length < sizeof header + 2)
        return;
    std::memcpy(&header, message, sizeof header);
    const auto* request = static_cast<const unsigned char*>(message) + sizeof header;
    const bool tcp = header.nlmsg_type == TCPDIAG_GETSOCK
                     || (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && request[1] == IPPROTO_TCP);
    if (!tcp)
        return;
    ++tcpDumpsDelayed;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <typename Fn>
Fn* real(const char* name)
{
    void* symbol = ::dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "fault_preload: no %s after this library\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn*>(symbol);
}

bool listed(const char* list, std::string_view name)
{
    if (!list)
        return true;
    std::string_view rest(list);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        if (rest.substr(0, comma) == name)
            return true;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

// The file name of a /proc/net table, or empty when `path` is none.
std::string_view procNetFile(std::string_view path)
{
    for (std::string_view prefix : {"/proc/net/", "/proc/self/net/", "/proc/thread-self/net/"}) {
        if (path.starts_with(prefix))
            return path.substr(prefix.size());
    }
    return {};
}

// "1234/fd" below an open /proc, or "/proc/1234/fd", with an optional "/".
bool isFdDirectory(std::string_view path)
{
    if (path.starts_with("/proc/"))
        path.remove_prefix(6);
    if (path.ends_with('/'))
        path.remove_suffix(1);
    if (!path.ends_with("/fd"))
        return false;
    path.remove_suffix(3);
    return !path.empty() && path.find_first_not_of("0123456789") == std::string_view::npos;
}

// What a kernel without IPv6 lacks under /proc.
bool isIpV6Part(std::string_view path)
{
    const std::string_view file = procNetFile(path);
    if (file == "tcp6" || file == "udp6" || file == "sockstat6" || file == "if_inet6")
        return true;
    return path == "/proc/sys/net/ipv6" || path.starts_with("/proc/sys/net/ipv6/");
}

// A read-only copy of the kernel's sockstat text in which the TCP line counts
// one socket more than the copy before; -1 when `path` is not that file or the
// fault is off.
int movingSockstat(const char* path)
{
    if (!settings().sockstatMoving || !path || procNetFile(path) != "sockstat")
        return -1;
    const long moved = ++sockstatMoved;
    const std::string text = "sockets: used 1\nTCP: inuse " + std::to_string(moved)
                             + " orphan 0 tw 0 alloc " + std::to_string(moved) + " mem 0\n"
                             + "UDP: inuse 0 mem 0\n";
    const int fd = ::memfd_create("sockstat", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())
        || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The errno an open of `path` is to fail with, or 0.
int openFault(const char* path)
{
    const Settings& s = settings();
    if (!path)
        return 0;
    if (s.noIpV6 && isIpV6Part(path)) {
        ++ipV6Hidden;
        return ENOENT;
    }
    if (s.procNet) {
        const std::string_view file = procNetFile(path);
        if (!file.empty() && listed(s.procNetFiles, file)) {
            ++procNetRefused;
            return s.procNet;
        }
    }
    if (s.fdDirs && isFdDirectory(path)) {
        if (fdDirsOpened.fetch_add(1) >= s.fdDirsAfter) {
            ++fdDirsRefused;
            return s.fdDirs;
        }
    }
    return 0;
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

__attribute__((destructor)) void writeReport()
{
    const char* path = settings().report;
    if (!path)
        return;
    if (FILE* out = std::fopen(path, "a")) {
        std::fprintf(out,
                     "netlink-socket %ld\nnetlink-silent %ld\ntcp-dump-delay %ld\nproc-net %ld\n"
                     "fd-dirs %ld\nsockstat-moving %ld\nno-ipv6 %ld\n",
                     netlinkRefused.load(), netlinkSwallowed.load(), tcpDumpsDelayed.load(),
                     procNetRefused.load(), fdDirsRefused.load(), sockstatMoved.load(),
                     ipV6Hidden.load());
        std::fclose(out);
    }
}

}  // namespace

extern "C" {

int socket(int domain, int type, int protocol) noexcept
{
    static auto* next = real<int(int, int, int)>("socket");
    const Settings& s = settings();
    if (domain == AF_NETLINK && s.netlinkSocket) {
        ++netlinkRefused;
        errno = s.netlinkSocket;
        return -1;
    }
    const int fd = next(domain, type, protocol);
    if (fd >= 0 && fd < TrackedFds)
        netlinkFd[fd].store(domain == AF_NETLINK);
    return fd;
}

int close(int fd)
{
    static auto* next = real<int(int)>("close");
    if (fd >= 0 && fd < TrackedFds)
        netlinkFd[fd].store(false);
    return next(fd);
}

ssize_t send(int fd, const void* buffer, size_t length, int flags)
{
    static auto* next = real<ssize_t(int, const void*, size_t, int)>("send");
    delayTcpDump(fd, buffer, length);
    if (isSilenced(fd)) {
        ++netlinkSwallowed;
        return static_cast<ssize_t>(length);
    }
    return next(fd, buffer, length, flags);
}

ssize_t sendto(int fd, const void* buffer, size_t length, int flags, const sockaddr* to,
               socklen_t toLength)
{
    static auto* next =
        real<ssize_t(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    delayTcpDump(fd, buffer, length);
    if (isSilenced(fd)) {
        ++netlinkSwallowed;
        return static_cast<ssize_t>(length);
    }
    return next(fd, buffer, length, flags, to, toLength);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    static auto* next = real<ssize_t(int, const msghdr*, int)>("sendmsg");
    if (isSilenced(fd)) {
        ++netlinkSwallowed;
        ssize_t total = 0;
        for (size_t i = 0; i < message->msg_iovlen; ++i)
            total += static_cast<ssize_t>(message->msg_iov[i].iov_len);
        return total;
    }
    return next(fd, message, flags);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) noexcept
{
    static auto* next = real<int(int, int, int, const void*, socklen_t)>("setsockopt");
    if (isSilenced(fd) && level == SOL_SOCKET && name == SO_RCVTIMEO && length >= sizeof(timeval)) {
        const long ms = settings().silentMillis;
        const timeval shorter{ms / 1000, (ms % 1000) * 1000};
        return next(fd, level, name, &shorter, sizeof shorter);
    }
    return next(fd, level, name, value, length);
}

int openat(int dirFd, const char* path, int flags, ...)
{
    static auto* next = real<int(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (const int fault = openFault(path)) {
        errno = fault;
        return -1;
    }
    if (const int copy = movingSockstat(path); copy >= 0)
        return copy;
    return next(dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...)
{
    static auto* next = real<int(int, const char*, int, ...)>("openat64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (const int fault = openFault(path)) {
        errno = fault;
        return -1;
    }
    if (const int copy = movingSockstat(path); copy >= 0)
        return copy;
    return next(dirFd, path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    static auto* next = real<int(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (const int fault = openFault(path)) {
        errno = fault;
        return -1;
    }
    if (const int copy = movingSockstat(path); copy >= 0)
        return copy;
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    static auto* next = real<int(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (const int fault = openFault(path)) {
        errno = fault;
        return -1;
    }
    if (const int copy = movingSockstat(path); copy >= 0)
        return copy;
    return next(path, flags, mode);
}

int __openat_2(int dirFd, const char* path, int flags)
{
    static auto* next = real<int(int, const char*, int)>("__openat_2");
    if (const int fault = openFault(path)) {
        errno = fault;
        return -1;
    }
    return next(dirFd, path, flags);
}

int __open_2(const char* path, int flags)
{
    static auto* next = real<int(const char*, int)>("__open_2");
    if (const int fault = openFault(path)) {
        errno = fault;
        return -1;
    }
    return next(path, flags);
}

}  // extern "C"
