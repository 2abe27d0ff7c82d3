// SPDX-License-Identifier: MIT
// Termination inside a pid namespace that shares the /proc of its parent (a
// sandbox that did not remount /proc): the pids a scan reads there are those of
// /proc, not of the namespace, and the process a pid names in the namespace is
// another one. The probe ends the victim by its /proc pid while a decoy holds
// that number in the namespace; only the victim may die, and the path read for
// that pid must be the victim's.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "../child_run.h"

namespace {

namespace fs = std::filesystem;

// A copy of the probe waiting to be killed, started by this test, outside the
// namespace.
class Waiter {
public:
    explicit Waiter(const fs::path& exe)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, ready[0]);
        const std::string program = exe.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("wait"), nullptr};
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        char line[32] = {};
        // The line comes once the copy runs, so its path is the copy's.
        if (m_pid > 0 && ::read(ready[0], line, sizeof line - 1) <= 0)
            m_pid = -1;
        ::close(ready[0]);
    }
    ~Waiter()
    {
        if (m_pid > 0 && alive()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    bool alive()
    {
        if (!m_alive)
            return false;
        m_alive = ::waitpid(m_pid, nullptr, WNOHANG) == 0;
        return m_alive;
    }

private:
    pid_t m_pid = -1;
    bool m_alive = true;
};

struct NamespaceCase {
    const char* name;
    bool victimInside;      // started inside the namespace, else by this test outside it
    long long startTimeOff; // added to the start time the scan read
    const char* outcome;
    bool victimDies;
};

void PrintTo(const NamespaceCase& c, std::ostream* os) { *os << c.name; }

std::map<std::string, std::string> keyValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

class PidNamespace : public ::testing::TestWithParam<NamespaceCase> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a pid namespace takes root";
        const tavrel::test::ChildRun probe =
            tavrel::test::runChild({"unshare", "--pid", "--fork", "true"}, {});
        if (!probe.started)
            GTEST_SKIP() << "unshare(1) is not installed";
        if (probe.exitCode != 0)
            GTEST_SKIP() << "unshare --pid is refused here: " << probe.err;

        // Copies of the probe under names of their own, so that a path tells
        // which process it belongs to. Beside the probe: /tmp may be noexec.
        const fs::path probeExe = TAVREL_PIDNS_PROBE;
        m_dir = probeExe.parent_path() / ("pidns-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const char* name : {"tavrel-victim", "tavrel-decoy"})
            fs::copy_file(probeExe, m_dir / name);
    }
    void TearDown() override
    {
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    fs::path m_dir;
};

TEST_P(PidNamespace, EndsOnlyTheProcessProcShows)
{
    const NamespaceCase& c = GetParam();
    const fs::path victimExe = m_dir / "tavrel-victim";
    std::optional<Waiter> outside;
    std::vector<std::string> argv = {"unshare", "--pid", "--fork", TAVREL_PIDNS_PROBE, "look",
                                     "--decoy-exe", (m_dir / "tavrel-decoy").string(),
                                     "--start-time-off", std::to_string(c.startTimeOff)};
    if (c.victimInside) {
        argv.insert(argv.end(), {"--victim-exe", victimExe.string()});
    } else {
        outside.emplace(victimExe);
        ASSERT_GT(outside->pid(), 0);
        argv.insert(argv.end(), {"--victim-pid", std::to_string(outside->pid())});
    }

    const tavrel::test::ChildRun run = tavrel::test::runChild(argv, {});
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.hung);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    auto seen = keyValues(run.out);
    EXPECT_EQ(seen["nspid"], "1") << "the probe did not run in a namespace of its own";
    EXPECT_EQ(seen["listed"], "tavrel-victim");
    EXPECT_EQ(seen["path"], fs::canonical(victimExe).string());
    EXPECT_EQ(seen["outcome"], c.outcome);
    EXPECT_EQ(seen["decoy"], "alive");
    if (c.victimInside)
        EXPECT_EQ(seen["victim"], c.victimDies ? "killed" : "alive");
    else
        EXPECT_EQ(outside->alive(), !c.victimDies);
}

const NamespaceCase namespaceCases[] = {
    {"VictimInside", true, 0, "terminated", true},
    // A process that is not the one the scan saw is left alone.
    {"VictimInsideStartedAnotherTime", true, 1, "notSameProcess", false},
    // The kernel lets no process signal one outside its own pid namespace: the
    // termination is refused, and the process is not called gone.
    {"VictimOutside", false, 0, "accessDenied", false},
};

INSTANTIATE_TEST_SUITE_P(Unshared, PidNamespace, ::testing::ValuesIn(namespaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
