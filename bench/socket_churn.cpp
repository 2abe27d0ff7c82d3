// SPDX-License-Identifier: MIT
// socket_churn: processes that start, open and close sockets on 127.0.0.1 and
// ::1 only, and end, without pause: a machine whose socket tables and process
// list never hold still, for the soak benchmark (bench/soak.sh).
//
//   socket_churn [--workers N] [--seconds S]
//
// N processes live at any time (default 40), each for 0.3 to 4 s; while alive
// each keeps 10 to 60 sockets (a TCP listener with connected pairs through it,
// and bound UDP sockets), closing one and opening another every 20 to 200 ms.
// Ends after S seconds (default 660) or on SIGTERM/SIGINT, and then prints how
// many processes it started and sockets it opened.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stopping = 0;

void stop(int) { stopping = 1; }

socklen_t loopback(int family, sockaddr_storage& address)
{
    address = {};
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(address);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sizeof in;
    }
    auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    return sizeof in6;
}

// One worker's sockets: a listener per family and what it opened through them.
class Worker {
public:
    explicit Worker(std::uint32_t seed) : m_random(seed) {}

    int run()
    {
        std::uniform_int_distribution<int> lifeMs(300, 4000), target(10, 60), pauseMs(20, 200);
        const auto end = Clock::now() + std::chrono::milliseconds(lifeMs(m_random));
        const std::size_t wanted = std::size_t(target(m_random));
        for (int family : {AF_INET, AF_INET6})
            listenOn(family);
        while (m_open.size() < wanted)
            openOne();
        while (Clock::now() < end && !stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(m_random)));
            closeOne();
            openOne();
        }
        return 0;  // the rest close as the process ends
    }

private:
    void listenOn(int family)
    {
        const int fd = ::socket(family, SOCK_STREAM, 0);
        sockaddr_storage address;
        socklen_t length = loopback(family, address);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 128) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        m_listeners.push_back({fd, address, length});
    }

    // A connected pair through one of the listeners, or a bound UDP socket.
    void openOne()
    {
        std::uniform_int_distribution<int> kind(0, 2);
        const int family = std::uniform_int_distribution<int>(0, 1)(m_random) ? AF_INET6 : AF_INET;
        if (kind(m_random) == 0 || m_listeners.empty()) {
            const int fd = ::socket(family, SOCK_DGRAM, 0);
            sockaddr_storage address;
            const socklen_t length = loopback(family, address);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
                keep(fd);
            else if (fd >= 0)
                ::close(fd);
            return;
        }
        const Listener& listener =
            m_listeners[std::uniform_int_distribution<std::size_t>(0, m_listeners.size() - 1)(
                m_random)];
        const int client = ::socket(listener.address.ss_family, SOCK_STREAM, 0);
        if (client < 0)
            return;
        if (::connect(client, reinterpret_cast<const sockaddr*>(&listener.address),
                      listener.length) != 0) {
            ::close(client);
            return;
        }
        keep(client);
        const int server = ::accept(listener.fd, nullptr, nullptr);
        if (server >= 0)
            keep(server);
    }

    void closeOne()
    {
        if (m_open.empty())
            return;
        const std::size_t i =
            std::uniform_int_distribution<std::size_t>(0, m_open.size() - 1)(m_random);
        ::close(m_open[i]);
        m_open[i] = m_open.back();
        m_open.pop_back();
    }

    void keep(int fd)
    {
        m_open.push_back(fd);
        ++opened;
    }

    struct Listener {
        int fd;
        sockaddr_storage address;
        socklen_t length;
    };
    std::mt19937 m_random;
    std::vector<Listener> m_listeners;
    std::vector<int> m_open;

public:
    long opened = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    long workers = 40;
    long seconds = 660;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--workers")
            workers = std::clamp(std::atol(argv[i + 1]), 1L, 1000L);
        else if (option == "--seconds")
            seconds = std::clamp(std::atol(argv[i + 1]), 1L, 24L * 3600);
    }
    struct sigaction action {};
    action.sa_handler = stop;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    // A group of our own, so that the end of the run reaches the workers only.
    ::setpgid(0, 0);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    long started = 0;
    long live = 0;
    long socketsOpened = 0;
    int report[2];
    if (::pipe2(report, O_NONBLOCK) != 0)
        return 1;
    const auto drain = [&] {
        long opened = 0;
        while (::read(report[0], &opened, sizeof opened) == sizeof opened)
            socketsOpened += opened;
    };
    while (!stopping && Clock::now() < end) {
        while (live < workers && !stopping) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(report[0]);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                Worker worker(std::uint32_t(::getpid()) * 2654435761u);
                worker.run();
                // Each worker says how many sockets it opened, in one write.
                const long opened = worker.opened;
                (void)!::write(report[1], &opened, sizeof opened);
                ::_exit(0);
            }
            if (child > 0) {
                ++started;
                ++live;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                break;
            }
        }
        // Reap whoever ended; wait a little when nobody has.
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, WNOHANG);
        drain();
        if (ended > 0) {
            --live;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::signal(SIGTERM, SIG_IGN);
    ::kill(0, SIGTERM);
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    drain();
    std::printf("socket_churn: %ld processes started, %ld sockets opened\n", started,
                socketsOpened);
    return 0;
}
