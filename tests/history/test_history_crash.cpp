// SPDX-License-Identifier: MIT
// kill -9 while the history is written hard, again and again on one file:
// each time the file passes SQLite's integrity check, every batch reported
// committed is there whole, nothing past the batch being written is, and
// the next run closes the lives the killed one left open at its last write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "history_fixture.h"

using namespace tavrel::test;

extern char** environ;

namespace {

struct Killed {
    long lastReported = -1;  // -1: none
};

// Runs the writer from batch `first`, kills it after `after`, and gives the
// last batch it reported as committed.
Killed runAndKill(const QString& path, long first, std::chrono::milliseconds after)
{
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string file = path.toStdString();
    const std::string from = std::to_string(first);
    char* argv[] = {const_cast<char*>(TAVREL_HEAVY_WRITER), const_cast<char*>(file.c_str()),
                    const_cast<char*>(from.c_str()), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, TAVREL_HEAVY_WRITER, &actions, nullptr, argv, environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The kill is timed from the writer's first committed batch, not from its
    // start: on a loaded machine starting may take longer than the delay.
    std::string printed;
    char chunk[4096];
    ssize_t n = 0;
    pollfd ready{out[0], POLLIN, 0};
    while (printed.find('\n') == std::string::npos && ::poll(&ready, 1, 30000) > 0
           && (n = ::read(out[0], chunk, sizeof chunk)) > 0)
        printed.append(chunk, std::size_t(n));
    std::this_thread::sleep_for(after);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own";

    while ((n = ::read(out[0], chunk, sizeof chunk)) > 0)
        printed.append(chunk, std::size_t(n));
    ::close(out[0]);
    Killed killed;
    // Only whole lines: a number cut by the kill was not yet reported.
    const auto end = printed.rfind('\n');
    if (end != std::string::npos) {
        const auto start = printed.rfind('\n', end - 1);
        killed.lastReported = std::stol(printed.substr(start == std::string::npos ? 0 : start + 1));
    }
    return killed;
}

}  // namespace

TEST(HistoryCrash, KilledWhileWritingTheFileIsSoundAndHoldsEveryCommittedBatch)
{
    HistoryFile file;
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::uniform_int_distribution<int> delay(150, 900);

    long first = 1;
    long previousLast = 0;
    for (int round = 0; round < 6; ++round) {
        const Killed killed = runAndKill(file.path(), first, std::chrono::milliseconds(delay(random)));
        SCOPED_TRACE("round " + std::to_string(round) + ", last reported " + std::to_string(killed.lastReported));
        ASSERT_GE(killed.lastReported, first) << "the writer reported no batch within 30 s";
        EXPECT_EQ(single(file.path(), "PRAGMA integrity_check"), "ok");
        // Whole batches only, every one reported, at most one more.
        const std::string range = " WHERE opened_at >= " + std::to_string(first);
        EXPECT_EQ(single(file.path(), ("SELECT count(*) FROM (SELECT opened_at FROM lives" + range
                                       + " GROUP BY opened_at HAVING count(*) <> 200)").c_str()),
                  "0");
        const long newest = std::stol(single(file.path(), "SELECT max(opened_at) FROM lives"));
        EXPECT_GE(newest, killed.lastReported);
        EXPECT_LE(newest, killed.lastReported + 1);
        EXPECT_EQ(single(file.path(), ("SELECT count(DISTINCT opened_at) FROM lives" + range).c_str()),
                  std::to_string(newest - first + 1));
        // The run before this one was killed too: this run closed its open
        // lives as ended with it, at its last write.
        if (round > 0) {
            EXPECT_EQ(single(file.path(), ("SELECT group_concat(DISTINCT closed_at) FROM lives WHERE pid = "
                                           + std::to_string(previousLast)).c_str()),
                      std::to_string(previousLast));
            EXPECT_EQ(single(file.path(), ("SELECT group_concat(DISTINCT close_seen) FROM lives WHERE pid = "
                                           + std::to_string(previousLast)).c_str()),
                      "2");
        }
        previousLast = newest;
        first = newest + 1;
    }
}
