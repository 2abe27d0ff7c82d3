// SPDX-License-Identifier: MIT
// Ending real processes through the scanner's worker: only the process the
// scan saw, and an outcome that says why not.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_scanner.h"
#include "native/win32_ports.h"
#include "services/port_scanner.h"

using namespace tavrel;

namespace {

// Forks real children and checks that killProcess ends one only when its start time matches the
// one read earlier, since a pid alone can be reused. outcomeOf gives no value when the future does
// not finish in time or has no result, so the comparison fails and the test does not hang.
std::optional<TerminateOutcome> outcomeOf(const QFuture<TerminateOutcome>& future)
{
    if (!test::waitFor([&] { return future.isFinished(); }) || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

// A child that waits to be ended; reaped here if a test leaves it.
class Child {
public:
    Child() : m_pid(fork())
    {
        if (m_pid == 0) {
            // Keeps the child from ever returning into the test code; pause() can return after a
            // signal, hence the loop.
            for (;;)
                pause();
        }
    }
    ~Child()
    {
        // After a failed fork m_pid is -1, and kill(-1) would signal every process this user may
        // signal. A reaped pid may already belong to another process.
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    int reap()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid;
    bool m_reaped = false;
};

}  // namespace

TEST(KillProcess, EndsTheChildTheScanSaw)
{
    Child child;
    ASSERT_GT(child.pid(), 0);
    const std::optional<quint64> started = native::readProcessStartTime(child.pid());
    ASSERT_TRUE(started.has_value());
    PortScanner scanner;
    EXPECT_EQ(outcomeOf(scanner.killProcess(child.pid(), started)), TerminateOutcome::terminated);
    const int status = child.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // Needs reap() first: until then the dead child still holds its pid.
    EXPECT_EQ(outcomeOf(killProcess(child.pid(), started)), TerminateOutcome::notFound);
}

TEST(KillProcess, LeavesAnotherProcessUnderTheSamePidAlone)
{
    Child child;
    ASSERT_GT(child.pid(), 0);
    const std::optional<quint64> started = native::readProcessStartTime(child.pid());
    ASSERT_TRUE(started.has_value());
    // One less than the real start time stands for a different process under this pid.
    EXPECT_EQ(outcomeOf(killProcess(child.pid(), *started - 1)), TerminateOutcome::notSameProcess);
    // With WNOHANG, 0 means the child has not ended.
    EXPECT_EQ(waitpid(child.pid(), nullptr, WNOHANG), 0) << "the child was ended";
}

TEST(KillProcess, RefusesTheSystemProcessIds)
{
    for (const qint64 pid : {qint64(0), qint64(1), qint64(4), qint64(-5)})
        EXPECT_EQ(outcomeOf(killProcess(pid, std::nullopt)), TerminateOutcome::refused) << pid;
}
