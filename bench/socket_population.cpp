// SPDX-License-Identifier: MIT
// socket_population: opens a fixed number of sockets on 127.0.0.1 and ::1 only
// (TCP listeners, connected TCP pairs, bound UDP sockets), says when they are
// all open, holds them until SIGTERM/SIGINT or a timeout, and exits by itself.
//
//   socket_population --count N [--ready-file PATH] [--timeout SECONDS]
//
// Readiness: the line "ready <sockets>" on stdout, and the same text written to
// the ready file if one is given.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr long MaxCount = 200000;  // the generator's bound, whatever it is asked
constexpr long MaxTimeout = 3600;

struct Options {
    long count = 0;
    std::string readyFile;
    long timeoutSeconds = 120;
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "socket_population: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

socklen_t loopback(int family, std::uint16_t port, sockaddr_storage& address)
{
    address = {};
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(address);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sizeof(in);
    }
    auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    in6.sin6_addr = in6addr_loopback;
    return sizeof(in6);
}

int boundSocket(int family, int type)
{
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    sockaddr_storage address;
    const socklen_t length = loopback(family, 0, address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
        fail("bind");
    return fd;
}

std::uint16_t portOf(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                              : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
}

class Population {
public:
    explicit Population(long count)
    {
        // A fifth listeners, a fifth UDP, the rest in connected pairs (each pair
        // is two sockets: the client and the accepted one), both families alike.
        const long listeners = std::max(1L, count / 5);
        const long pairs = (count * 3 / 5) / 2;
        const long udp = count - listeners - 2 * pairs;
        m_fds.reserve(static_cast<std::size_t>(count));
        for (long i = 0; i < listeners; ++i) {
            const int fd = boundSocket(familyOf(i), SOCK_STREAM);
            if (::listen(fd, 64) != 0)
                fail("listen");
            m_fds.push_back(fd);
            m_listeners.push_back(fd);
        }
        for (long i = 0; i < pairs; ++i)
            connectPair(m_listeners[static_cast<std::size_t>(i) % m_listeners.size()]);
        for (long i = 0; i < udp; ++i)
            m_fds.push_back(boundSocket(familyOf(i), SOCK_DGRAM));
    }

    ~Population()
    {
        // Reset instead of closing gracefully, so no TIME_WAIT entries outlive
        // us and swell the tables of the next run.
        const linger reset{1, 0};
        for (int fd : m_fds) {
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            ::close(fd);
        }
    }

    std::size_t size() const { return m_fds.size(); }

private:
    static int familyOf(long i) { return i % 2 == 0 ? AF_INET : AF_INET6; }

    void connectPair(int listener)
    {
        sockaddr_storage own{};
        socklen_t ownLength = sizeof(own);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&own), &ownLength);
        const int family = own.ss_family;
        const int client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0)
            fail("socket");
        sockaddr_storage address;
        const socklen_t length = loopback(family, portOf(listener), address);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0)
            fail("connect");
        const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (server < 0)
            fail("accept");
        m_fds.push_back(client);
        m_fds.push_back(server);
    }

    std::vector<int> m_fds;
    std::vector<int> m_listeners;
};

// Sockets one process may hold: the descriptor limit raised as far as we are
// allowed (without CAP_SYS_RESOURCE only up to the hard limit), less a margin.
long socketsPerProcess(long count)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = static_cast<rlim_t>(count) + 64;
    rlimit raised = limit;
    raised.rlim_cur = std::max(limit.rlim_cur, wanted);
    raised.rlim_max = std::max(limit.rlim_max, wanted);
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0)
            fail("setrlimit(RLIMIT_NOFILE)");
    }
    return static_cast<long>(std::min<rlim_t>(raised.rlim_cur, wanted)) - 64;
}

void waitForStop(const sigset_t& stop, long timeoutSeconds)
{
    const timespec timeout{timeoutSeconds, 0};
    while (sigtimedwait(&stop, nullptr, &timeout) < 0 && errno == EINTR) {
    }
}

// A helper process holding `count` sockets of its own; it reports readiness
// through `ready` and ends with us (or at the timeout, whichever is first).
pid_t startHelper(long count, const sigset_t& stop, long timeoutSeconds, int& ready)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        {
            Population population(count);
            const char ok = 1;
            if (::write(fds[1], &ok, 1) != 1)
                fail("write");
            waitForStop(stop, timeoutSeconds);
        }
        std::_Exit(0);
    }
    ::close(fds[1]);
    ready = fds[0];
    return pid;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--count")
            o.count = std::strtol(value, nullptr, 10);
        else if (key == "--ready-file")
            o.readyFile = value;
        else if (key == "--timeout")
            o.timeoutSeconds = std::strtol(value, nullptr, 10);
        else
            o.count = 0;
    }
    if (argc % 2 == 0 || o.count <= 0 || o.count > MaxCount || o.timeoutSeconds <= 0
        || o.timeoutSeconds > MaxTimeout) {
        std::fprintf(stderr,
                     "usage: %s --count N (1..%ld) [--ready-file PATH] [--timeout SECONDS (1..%ld)]\n",
                     argv[0], MaxCount, MaxTimeout);
        std::exit(2);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);

    // Block the stop signals first, so one that arrives while sockets are being
    // opened still ends the wait below instead of killing us mid-setup.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    // More sockets than one process may hold are spread over helper processes.
    const long perProcess = socketsPerProcess(options.count);
    if (perProcess < 16) {
        std::fprintf(stderr, "socket_population: descriptor limit too low\n");
        return 1;
    }
    std::vector<pid_t> helpers;
    std::vector<int> readyPipes;
    std::vector<long> shares;
    long remaining = options.count;
    while (remaining > perProcess) {
        const long share = std::min(perProcess, remaining - perProcess);
        int pipe = -1;
        helpers.push_back(startHelper(share, stop, options.timeoutSeconds, pipe));
        readyPipes.push_back(pipe);
        shares.push_back(share);
        remaining -= share;
    }
    Population population(remaining);
    std::size_t total = population.size();
    for (std::size_t i = 0; i < helpers.size(); ++i) {
        char ok = 0;
        if (::read(readyPipes[i], &ok, 1) != 1) {
            std::fprintf(stderr, "socket_population: a helper process failed\n");
            for (pid_t helper : helpers)
                ::kill(helper, SIGTERM);
            return 1;
        }
        ::close(readyPipes[i]);
        total += static_cast<std::size_t>(shares[i]);
    }

    const std::string ready = "ready " + std::to_string(total) + "\n";
    if (!options.readyFile.empty()) {
        // Written whole under a temporary name, so a reader never sees half a line.
        const std::string temporary = options.readyFile + ".tmp";
        FILE* f = std::fopen(temporary.c_str(), "w");
        if (!f || std::fputs(ready.c_str(), f) < 0 || std::fclose(f) != 0
            || std::rename(temporary.c_str(), options.readyFile.c_str()) != 0)
            fail("ready file");
    }
    std::fputs(ready.c_str(), stdout);
    std::fflush(stdout);

    waitForStop(stop, options.timeoutSeconds);
    for (pid_t helper : helpers)
        ::kill(helper, SIGTERM);
    for (pid_t helper : helpers)
        ::waitpid(helper, nullptr, 0);
    return 0;
}
