// SPDX-License-Identifier: MIT
// The scan tool run under a preloaded library that makes chosen system calls
// fail: every failure must come out as a failed scan or as a result that names
// the tables it lacks, never as a quiet "no sockets". The tool scans as the
// window does, so what it prints is what the window would show. Each test runs
// in a network namespace of its own: what the tables hold besides its own
// sockets (other tests', the machine's) cannot change its outcome.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "../child_run.h"
#include "../private_network.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* NothingRead = "не удалось прочитать ни одной таблицы сокетов";

// A loopback TCP listener of this test, for the scan to find.
class Listener {
public:
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_fd, 1) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

enum class Outcome {
    complete,  // exit 0, nothing on stderr
    partial,   // exit 0, the unread tables named on stderr
    failed,    // exit 1, the scan's error on stderr, no rows
};

struct FaultCase {
    const char* name;
    std::vector<std::string> environment;
    const char* injected;  // the fault the preload must have met
    Outcome outcome;
    const char* unread = "";  // for partial: the tables named, in table order
    bool ownerSeen = true;    // for complete and partial: our listener carries our pid
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::map<std::string, long> readReport(const fs::path& path)
{
    std::map<std::string, long> counts;
    std::ifstream in(path);
    std::string kind;
    long count = 0;
    while (in >> kind >> count)
        counts[kind] += count;
    return counts;
}

// The tool's rows, each split into its tab-separated fields.
std::vector<std::vector<std::string>> rowsOf(const std::string& out)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string>& fields = rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
    }
    return rows;
}

// The pid column of the tool's row for a TCP listener on 127.0.0.1:port.
std::optional<std::string> listenerPid(const std::string& out, std::uint16_t port)
{
    const std::string endpoint = "127.0.0.1:" + std::to_string(port);
    for (const std::vector<std::string>& fields : rowsOf(out)) {
        if (fields.size() >= 5 && fields[0] == "TCP" && fields[1] == endpoint &&
            fields[3] == "LISTENING")
            return fields[4];
    }
    return std::nullopt;
}

// The scan tool run with the preload and a report of the faults it met.
class FaultRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_private = tavrel::test::enterPrivateNetwork(); }

    void SetUp() override
    {
        if (!s_private)
            GTEST_SKIP() << "no private network namespace: neither root nor user namespaces";
        m_listener.emplace();
        ASSERT_NE(m_listener->port(), 0);
        m_report = fs::temp_directory_path() /
                   ("tavrel-faults-" + std::to_string(::getpid()) + ".report");
        fs::remove(m_report);
    }
    void TearDown() override { fs::remove(m_report); }

    tavrel::test::ChildRun scan(const std::vector<std::string>& faults)
    {
        std::vector<std::string> environment = faults;
        environment.push_back(std::string("LD_PRELOAD=") + TAVREL_FAULT_PRELOAD);
        environment.push_back("TAVREL_FAULT_REPORT=" + m_report.string());
        return tavrel::test::runChild({TAVREL_SCAN_TOOL}, environment);
    }

    static inline bool s_private = false;
    // Made once the namespace is ours, so that it is in the tables read.
    std::optional<Listener> m_listener;
    fs::path m_report;
};

class ScanFaults : public FaultRun, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ScanFaults, SurfacesAsErrorOrNamedPart)
{
    const FaultCase& c = GetParam();
    const tavrel::test::ChildRun run = scan(c.environment);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.hung) << "the scan never ended";
    ASSERT_EQ(run.signal, 0) << run.err;
    EXPECT_GT(readReport(m_report)[c.injected], 0) << "the fault was never met";

    const std::string ownPid = std::to_string(::getpid());
    switch (c.outcome) {
    case Outcome::failed:
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(NothingRead), std::string::npos) << run.err;
        return;
    case Outcome::partial:
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, std::string("не прочитано: ") + c.unread + "\n");
        break;
    case Outcome::complete:
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        break;
    }
    EXPECT_EQ(listenerPid(run.out, m_listener->port()), c.ownerSeen ? ownPid : "0") << run.out;
}

const FaultCase faultCases[] = {
    // Netlink closed to us: the text tables answer in its place.
    {"NetlinkRefused", {"TAVREL_FAULT_NETLINK_SOCKET=EACCES"}, "netlink-socket", Outcome::complete},
    {"NetlinkMissing", {"TAVREL_FAULT_NETLINK_SOCKET=EAFNOSUPPORT"}, "netlink-socket",
     Outcome::complete},
    // Netlink that never answers: the dump gives up and the text tables answer.
    {"NetlinkSilent", {"TAVREL_FAULT_NETLINK_SILENT=100"}, "netlink-silent", Outcome::complete},
    // Both sources closed: the scan could not look.
    {"NetlinkAndTextTablesRefused",
     {"TAVREL_FAULT_NETLINK_SOCKET=EAFNOSUPPORT", "TAVREL_FAULT_PROC_NET=EACCES"}, "proc-net",
     Outcome::failed},
    {"NetlinkSilentAndTextTablesRefused",
     {"TAVREL_FAULT_NETLINK_SILENT=100", "TAVREL_FAULT_PROC_NET=EACCES"}, "proc-net",
     Outcome::failed},
    // Some tables unreadable: the rest is shown, the missing ones named.
    {"IpV6TextTablesRefused",
     {"TAVREL_FAULT_NETLINK_SOCKET=EACCES", "TAVREL_FAULT_PROC_NET=EACCES",
      "TAVREL_FAULT_PROC_NET_FILES=udp6,tcp6"},
     "proc-net", Outcome::partial, "TCP IPv6, UDP IPv6"},
    {"UdpIpV6TextTableRefused",
     {"TAVREL_FAULT_NETLINK_SOCKET=EACCES", "TAVREL_FAULT_PROC_NET=EIO",
      "TAVREL_FAULT_PROC_NET_FILES=udp6"},
     "proc-net", Outcome::partial, "UDP IPv6"},
    // A text table that is not there is one not read, as a refused one is
    // (no /proc/net where it should be), ...
    {"NetlinkRefusedAndTextTablesMissing",
     {"TAVREL_FAULT_NETLINK_SOCKET=EACCES", "TAVREL_FAULT_PROC_NET=ENOENT"}, "proc-net",
     Outcome::failed},
    {"IpV6TextTablesMissing",
     {"TAVREL_FAULT_NETLINK_SOCKET=EACCES", "TAVREL_FAULT_PROC_NET=ENOENT",
      "TAVREL_FAULT_PROC_NET_FILES=tcp6,udp6"},
     "proc-net", Outcome::partial, "TCP IPv6, UDP IPv6"},
    // ... but for the IPv6 tables of a kernel without IPv6, which are empty.
    {"KernelWithoutIpV6", {"TAVREL_FAULT_NETLINK_SOCKET=EACCES", "TAVREL_FAULT_NO_IPV6=1"},
     "no-ipv6", Outcome::complete},
    // The owner walk out of descriptors or memory, at its first process or
    // part way: not every process was looked at, so no socket may be called
    // ownerless.
    {"OwnerWalkOutOfDescriptors", {"TAVREL_FAULT_FD_DIRS=EMFILE"}, "fd-dirs", Outcome::failed},
    {"OwnerWalkSystemOutOfDescriptors", {"TAVREL_FAULT_FD_DIRS=ENFILE"}, "fd-dirs",
     Outcome::failed},
    {"OwnerWalkOutOfMemory", {"TAVREL_FAULT_FD_DIRS=ENOMEM"}, "fd-dirs", Outcome::failed},
    {"OwnerWalkOutOfDescriptorsPartWay",
     {"TAVREL_FAULT_FD_DIRS=EMFILE", "TAVREL_FAULT_FD_DIRS_AFTER=3"}, "fd-dirs", Outcome::failed},
    // Part way, on one thread and on two, while sockets come and go between
    // the tables: the tables after the first are not read anew (where they
    // might need no owner at all and pass), the whole scan fails.
    {"OwnerWalkOnOneThreadOutOfDescriptorsPartWayWhileSocketsMove",
     {"TAVREL_FAULT_FD_DIRS=EMFILE", "TAVREL_FAULT_FD_DIRS_AFTER=3",
      "TAVREL_FAULT_SOCKSTAT_MOVING=1", "TAVREL_OWNER_WALK_THREADS=1"},
     "fd-dirs", Outcome::failed},
    {"OwnerWalkOnTwoThreadsOutOfDescriptorsPartWayWhileSocketsMove",
     {"TAVREL_FAULT_FD_DIRS=EMFILE", "TAVREL_FAULT_FD_DIRS_AFTER=3",
      "TAVREL_FAULT_SOCKSTAT_MOVING=1", "TAVREL_OWNER_WALK_THREADS=2"},
     "fd-dirs", Outcome::failed},
    // Sockets moving between the tables alone: every table is read, the
    // later ones anew.
    {"SocketsMoveBetweenTables", {"TAVREL_FAULT_SOCKSTAT_MOVING=1"}, "sockstat-moving",
     Outcome::complete},
    // A process that refuses to show its descriptors is no failure: its
    // sockets are ownerless, as other users' are without root.
    {"OwnerWalkRefusedEverywhere", {"TAVREL_FAULT_FD_DIRS=EACCES"}, "fd-dirs", Outcome::complete,
     "", false},
};

INSTANTIATE_TEST_SUITE_P(Preload, ScanFaults, ::testing::ValuesIn(faultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// /proc not mounted (an empty folder in its place, as a sandbox may leave it):
// the owner walk finds no process at all, not even the scan's own, and the
// text tables are not there. Whatever source gives the sockets, none of them
// may be called ownerless: the scan fails.
TEST_F(FaultRun, AScanWithoutProcFails)
{
    const tavrel::test::ChildRun probe =
        tavrel::test::runChild({"unshare", "--mount", "--propagation", "private", "true"}, {});
    if (!probe.started)
        GTEST_SKIP() << "unshare(1) is not installed";
    if (probe.exitCode != 0)
        GTEST_SKIP() << "a mount namespace is refused here: " << probe.err;

    for (const bool netlink : {true, false}) {
        std::vector<std::string> environment;
        if (!netlink)
            environment.push_back("TAVREL_FAULT_NETLINK_SOCKET=EACCES");
        environment.push_back(std::string("LD_PRELOAD=") + TAVREL_FAULT_PRELOAD);
        const tavrel::test::ChildRun run = tavrel::test::runChild(
            {"unshare", "--mount", "--propagation", "private", "sh", "-c",
             "mount -t tmpfs tavrel-no-proc /proc && exec \"$0\"", TAVREL_SCAN_TOOL},
            environment);
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.exitCode, 1) << "netlink: " << netlink << "\n" << run.out;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(NothingRead), std::string::npos) << run.err;
    }
}

// Listeners of this test, born one after another while a scan runs, whose TCP
// dump is held back long enough for many of them to come after anything the
// scan read of this process before it: every one the scan lists carries this
// process's pid, none is "owner unknown".
TEST_F(FaultRun, SocketsBornWhileTheTablesAreDumpedCarryTheirOwner)
{
    std::mutex mutex;
    std::set<std::string> endpoints;
    std::vector<int> sockets;
    std::atomic<bool> stop{false};
    std::thread births([&] {
        while (!stop) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
                && ::listen(fd, 1) == 0
                && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
                const std::lock_guard lock(mutex);
                endpoints.insert("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
            }
            if (fd >= 0)
                sockets.push_back(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const tavrel::test::ChildRun run = scan({"TAVREL_FAULT_TCP_DUMP_DELAY=300"});
    stop = true;
    births.join();
    for (const int fd : sockets)
        ::close(fd);

    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GT(readReport(m_report)["tcp-dump-delay"], 0) << "the dump was never held";
    const std::string ownPid = std::to_string(::getpid());
    int listed = 0;
    for (const std::vector<std::string>& fields : rowsOf(run.out)) {
        if (fields.size() < 5 || fields[0] != "TCP" || !endpoints.contains(fields[1]))
            continue;
        ++listed;
        EXPECT_EQ(fields[4], ownPid) << fields[1];
    }
    // Born every 5 ms over the 300 ms the dump was held.
    EXPECT_GE(listed, 20);
}

}  // namespace
