// SPDX-License-Identifier: MIT
// Ending real processes through the scanner's worker.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_scanner.h"
#include "services/port_scanner.h"

using namespace tavrel;

namespace {

bool finishedWith(const QFuture<bool>& future, bool expected)
{
    return test::waitFor([&] { return future.isFinished(); }) && future.result() == expected;
}

}  // namespace

TEST(KillProcess, EndsAChildOfOurs)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            pause();
    }
    PortScanner scanner;
    EXPECT_TRUE(finishedWith(scanner.killProcess(child), true));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(KillProcess, RefusesTheSystemProcessIdsAndProcessesThatAreGone)
{
    for (const qint64 pid : {qint64(0), qint64(1), qint64(4), qint64(-5)})
        EXPECT_TRUE(finishedWith(killProcess(pid), false)) << pid;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(finishedWith(killProcess(child), false));
}
