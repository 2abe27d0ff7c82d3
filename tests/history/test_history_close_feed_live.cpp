// SPDX-License-Identifier: MIT
// The kernel's close notices through the feed and the writer into a real
// file, with real sockets in a network namespace of the test's own (the
// kernel tells a namespace's closes only to its own listeners, so tests
// running alongside add nothing here): a connection that lives 50 ms between
// two scans 2 s apart is recorded, and a connection a scan saw closes at the
// kernel's notice, before the next scan, with its final counts.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../linux/close_burst.h"
#include "../linux/loopback_sockets.h"
#include "../linux/private_network.h"
#include "fake_scanner.h"
#include "history/life_recorder.h"
#include "history/close_feed.h"
#include "history/history_writer.h"
#include "history_fixture.h"
#include "query/scan_update.h"
#include "services/port_scanner.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t payload = 1000;

// A connection on loopback, both ends in this process, `payload` bytes sent
// from the connecting end to the accepting one.
struct Connection {
    Socket connecting;
    Socket accepting;

    bool open(int listener)
    {
        const auto address = loopbackAddress(AF_INET, localPort(listener));
        connecting = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(connecting.fd(), address.get(), address.length) != 0)
            return false;
        accepting = Socket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        return accepting.fd() >= 0 && transfer(connecting.fd(), accepting.fd(), payload);
    }
    // An orderly close, the accepting end first, so that it is destroyed with
    // its endpoints and counts before the other end's FIN arrives.
    void close()
    {
        accepting.close();
        std::this_thread::sleep_for(20ms);
        connecting.close();
    }
};

std::string ownUserName()
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::to_string(::geteuid());
    return found->pw_name;
}

class CloseFeedLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inPrivateNetwork())
            GTEST_SKIP() << "needs a network namespace of its own";
        m_listener = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = loopbackAddress(AF_INET);
        ASSERT_EQ(::bind(m_listener.fd(), address.get(), address.length), 0);
        ASSERT_EQ(::listen(m_listener.fd(), 8), 0);
    }

    // One scan handed to the writer, as the recorder hands it.
    qint64 scan(HistoryWriter& writer)
    {
        const qint64 at = historyNow();
        ScanUpdate update = updateScan(collect(NativeReads::system(), ScanRequest{.traffic = true}).entries,
                                       m_previous, ViewQuery{});
        writer.submit(batchOf(update.changes, update.index->entries(), at));
        m_previous = std::move(update.index);
        return at;
    }

    // A column of the lives of the socket named `cookie`, but for the
    // TIME_WAIT remainder a later scan lists under the same cookie.
    std::vector<std::string> livesOf(quint64 cookie, const char* what = "coalesce(closed_at, 'open')") const
    {
        const std::string sql = std::string("SELECT ") + what + " FROM lives WHERE state != 11 AND socket_cookie = "
                                + std::to_string(qint64(cookie)) + " ORDER BY id";
        return column(m_file.path(), sql.c_str());
    }

    HistoryFile m_file;
    Socket m_listener;
    std::shared_ptr<const ScanIndex> m_previous;
};

}  // namespace

TEST_F(CloseFeedLive, AConnectionOf50msBetweenTwoScansIsRecordedAndASeenOneClosesAtItsNotice)
{
    WriterSettings settings;
    settings.path = m_file.path();
    HistoryWriter writer(settings);
    CloseFeed feed(writer);
    ASSERT_EQ(feed.start(), native::CloseNotices::Start::listening);

    Connection seen;
    ASSERT_TRUE(seen.open(m_listener.fd()));
    const quint64 seenCookie = socketCookie(seen.accepting.fd());
    const qint64 firstScan = scan(writer);
    ASSERT_TRUE(writer.flush(10s));  // the file is made: it can be read from here on

    // Opened after the first scan, closed 50 ms later, long before the next.
    Connection brief;
    ASSERT_TRUE(brief.open(m_listener.fd()));
    const quint16 briefPort = localPort(brief.connecting.fd());
    const quint64 briefAccepting = socketCookie(brief.accepting.fd());
    const quint64 briefConnecting = socketCookie(brief.connecting.fd());
    std::this_thread::sleep_for(50ms);
    brief.close();
    const qint64 seenClosing = historyNow();
    seen.close();

    // Written before the next scan: the notices alone close and record them.
    const auto closedOnce = [&](quint64 cookie) {
        const std::vector<std::string> closedAt = livesOf(cookie);
        return closedAt.size() == 1 && closedAt[0] != "open";
    };
    ASSERT_TRUE(waitFor([&] {
        return closedOnce(seenCookie) && closedOnce(briefAccepting) && closedOnce(briefConnecting);
    }));
    std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::milliseconds(firstScan)) + 2s);
    const qint64 secondScan = scan(writer);
    feed.stop();
    ASSERT_TRUE(writer.flush(10s));

    // Seen by the first scan, with its process; closed at the notice, before
    // the second, with all it received.
    ASSERT_EQ(livesOf(seenCookie).size(), 1u);
    const qint64 seenClosedAt = std::stoll(livesOf(seenCookie)[0]);
    EXPECT_GE(seenClosedAt, seenClosing);
    EXPECT_LT(seenClosedAt, secondScan);
    EXPECT_EQ(livesOf(seenCookie, "close_seen"), std::vector<std::string>{"1"});
    EXPECT_EQ(livesOf(seenCookie, "pid"), std::vector<std::string>{std::to_string(::getpid())});
    EXPECT_EQ(livesOf(seenCookie, "bytes_received || '/' || bytes_sent"),
              std::vector<std::string>{std::to_string(payload) + "/0"});

    // Never in a scan: both ends are lives of their own, between the two
    // scans, with their endpoints, user and counts.
    const std::string listenerPort = std::to_string(localPort(m_listener.fd()));
    const std::string port = std::to_string(briefPort);
    const std::string user = ownUserName();
    EXPECT_EQ(livesOf(briefAccepting, "local_address || ':' || local_port || ' ' || remote_address || ':' || "
                                      "remote_port || ' ' || protocol || ipv6"),
              std::vector<std::string>{"127.0.0.1:" + listenerPort + " 127.0.0.1:" + port + " 00"});
    EXPECT_EQ(livesOf(briefConnecting, "local_port || ' ' || remote_port"),
              std::vector<std::string>{port + " " + listenerPort});
    for (const quint64 cookie : {briefAccepting, briefConnecting}) {
        EXPECT_EQ(livesOf(cookie, "opened_at"), std::vector<std::string>{std::to_string(firstScan)});
        EXPECT_EQ(livesOf(cookie, "close_seen || ' ' || pid || ' ' || process_name || ' ' || user_name"),
                  std::vector<std::string>{"1 0 " + processNotSeenName().toStdString() + " " + user});
        EXPECT_LT(std::stoll(livesOf(cookie)[0]), secondScan);
    }
    EXPECT_EQ(livesOf(briefAccepting, "bytes_received || '/' || bytes_sent"),
              std::vector<std::string>{std::to_string(payload) + "/0"});
    EXPECT_EQ(livesOf(briefConnecting, "bytes_sent"), std::vector<std::string>{std::to_string(payload)});
    EXPECT_EQ(writer.status().lostCloseNotices, 0);
}
