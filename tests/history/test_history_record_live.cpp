// SPDX-License-Identifier: MIT
// The recorder on the real machine, in a network namespace of the test's own:
// process A listens on a port for 3 s, then process B on the same port, while
// `tavrel-scan --record` scans; the history then has both lives with their
// own pids and start times, and the command line prints them.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "../linux/child_run.h"
#include "../linux/private_network.h"
#include "history/history_database.h"
#include "history/history_query.h"
#include "history/history_writer.h"
#include "history_fixture.h"
#include "native/win32_ports.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;
using namespace std::chrono_literals;

namespace {

// Shared by both listeners and by the query and command line below. A and B have to take the same
// port, or their two lives would differ by port and the test would say nothing about reuse.
constexpr quint16 port = 8080;

// A process that listens on 127.0.0.1:port until it is killed.
pid_t startListener()
{
    // One byte through this pipe makes the parent wait until the child is really listening, so a
    // returned pid means the port is already taken. If the child dies before writing, the read
    // sees end of file and the start counts as failed.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls from here: the child of a test process.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets the second process bind even if the kernel still holds remnants of earlier
        // connections on the port.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed socket() needs no check of its own: bind on descriptor -1 fails as well, and
        // the parent reads 0.
        const char ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                                && ::listen(fd, 4) == 0
                            ? 1
                            : 0;
        (void)!::write(ready[1], &ok, 1);
        // Keeps the child from returning into the test runner it was forked from. The listening
        // socket stays open until SIGKILL, when the kernel closes it.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    const bool listening = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
    if (!listening) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Waiting as well as killing matters: once waitpid returns, the process is gone and its socket
// closed, so the next listener can bind the port.
void stop(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(HistoryRecordLive, TwoProcessesOneAfterTheOtherOnAPortAreTwoLives)
{
    if (!inPrivateNetwork())
        GTEST_SKIP() << "no network namespace of the test's own: the machine's sockets would mix in";
    HistoryFile file;
    // Kept in a named string because argv holds a bare pointer into it until the spawn.
    const std::string database = file.path().toStdString();
    const std::string interval = "0.3";
    char* argv[] = {const_cast<char*>(TAVREL_SCAN_TOOL), const_cast<char*>("--record"),
                    const_cast<char*>("--interval"), const_cast<char*>(interval.c_str()),
                    const_cast<char*>("--database"), const_cast<char*>(database.c_str()), nullptr};
    pid_t recorder = -1;
    ASSERT_EQ(::posix_spawn(&recorder, TAVREL_SCAN_TOOL, nullptr, nullptr, argv, environ), 0);

    const pid_t a = startListener();
    ASSERT_GT(a, 0);
    // Read while A is alive, since a stopped process no longer has a start time to ask for.
    const auto aStart = native::readProcessStartTime(a);
    // About ten scans at 0.3 s. The recorder is starting up meanwhile and may first see A late,
    // hence the wide tolerance below: a recorded life of 2000 to 4000 ms passes.
    std::this_thread::sleep_for(3s);
    stop(a);
    const pid_t b = startListener();
    ASSERT_GT(b, 0) << "the port was not free again for the second process";
    const auto bStart = native::readProcessStartTime(b);
    std::this_thread::sleep_for(1500ms);

    ::kill(recorder, SIGTERM);
    int status = 0;
    ::waitpid(recorder, &status, 0);
    // B outlives the recorder on purpose. Stopped earlier, its life could be closed by a notice or
    // a scan and not by the recorder's own end.
    stop(b);
    ASSERT_TRUE(WIFEXITED(status)) << "the recorder did not end by itself on SIGTERM";
    EXPECT_EQ(WEXITSTATUS(status), 0);

    HistoryDatabase db(file.path(), HistoryDatabase::Mode::readOnly);
    HistoryFilter lastHour;
    lastHour.port = port;
    // Times are in milliseconds, so this is 3,600,000 before now.
    lastHour.since = historyNow() - 3600 * 1000;
    const std::vector<SocketLife> lives = queryHistory(db, lastHour, 100).lives;
    // Fatal, because the lines below index both lives. They come newest first: B is 0 and A is 1.
    ASSERT_EQ(lives.size(), 2u);
    EXPECT_EQ(lives[0].pid, quint32(b));
    EXPECT_EQ(lives[0].processStartTime, bStart);
    EXPECT_EQ(lives[0].closeSeen, CloseSeen::programEnded);  // open when the recorder ended
    EXPECT_EQ(lives[1].pid, quint32(a));
    EXPECT_EQ(lives[1].processStartTime, aStart);
    // The recorder listens to the kernel's close notices: A's socket closed
    // when the kernel said so, not at the next scan.
    EXPECT_EQ(lives[1].closeSeen, CloseSeen::kernelNotice);
    // Must hold before the close time is dereferenced.
    ASSERT_TRUE(lives[1].closedAt);
    EXPECT_LE(*lives[1].closedAt, lives[0].openedAt);
    // Three seconds of life, seen by scans 0.3 s apart.
    EXPECT_NEAR(double(*lives[1].closedAt - lives[1].openedAt), 3000, 1000);
    // Two unknown start times would compare equal, so the matches above prove something only if
    // both were really read.
    ASSERT_TRUE(aStart && bStart);

    const ChildRun printed = runChild({TAVREL_SCAN_TOOL, "--history", "--port", std::to_string(port), "--since",
                                       "-1h", "--format", "json", "--database", database},
                                      {});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    // Output that is not valid JSON parses to an empty array, so the size check fails and shows
    // what was printed.
    const QJsonArray json = QJsonDocument::fromJson(QByteArray::fromStdString(printed.out)).array();
    ASSERT_EQ(json.size(), 2) << printed.out;
    EXPECT_EQ(json[0].toObject()[u"pid"].toInteger(), b);
    EXPECT_EQ(json[1].toObject()[u"pid"].toInteger(), a);
    EXPECT_EQ(json[1].toObject()[u"localPort"].toInt(), port);
    EXPECT_FALSE(json[1].toObject()[u"closedAt"].isNull());
}

struct BadCall {
    const char* name;
    std::vector<std::string> arguments;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const BadCall& call, std::ostream* out)
{
    *out << call.name;
}

class HistoryCommandLine : public ::testing::TestWithParam<BadCall> {};

// Standard output has to stay empty, so a script reading it never takes a complaint for data; the
// usage text goes to standard error.
TEST_P(HistoryCommandLine, RefusesWhatItCannotUnderstandInRussianWithStatusTwo)
{
    std::vector<std::string> argv{TAVREL_SCAN_TOOL};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ChildRun run = runChild(argv, {});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("использование"), std::string::npos) << run.err;
}

// Some cases sit right at a limit: 65536 is one above the highest port, and -1h to -2h is a range
// that starts after it ends. The names become part of the test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HistoryCommandLine,
    ::testing::Values(BadCall{"portText", {"--history", "--port", "http"}},
                      BadCall{"portTooBig", {"--history", "--port=65536"}},
                      BadCall{"sinceWord", {"--history", "--since", "yesterday"}},
                      BadCall{"untilUnit", {"--history", "--until", "-3w"}},
                      BadCall{"sinceAfterUntil", {"--history", "--since", "-1h", "--until", "-2h"}},
                      BadCall{"format", {"--history", "--format", "xml"}},
                      BadCall{"missingValue", {"--history", "--port"}},
                      BadCall{"unknown", {"--history", "--pid", "1"}},
                      BadCall{"intervalZero", {"--record", "--interval", "0"}},
                      BadCall{"intervalWord", {"--record", "--interval", "often"}}),
    [](const ::testing::TestParamInfo<BadCall>& info) { return std::string(info.param.name); });
