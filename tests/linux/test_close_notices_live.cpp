// SPDX-License-Identifier: MIT
// The kernel's close notices of real loopback sockets, in a network namespace
// of this test's own (the kernel reports a namespace's sockets only to its own
// listeners, so tests running alongside cannot add notices here): a short TCP
// connection is reported once a side with both endpoints, its cookie and the
// bytes it carried; a UDP socket is reported; a burst of tens of thousands of
// closes loses none.
#include <gtest/gtest.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "close_burst.h"
#include "loopback_sockets.h"
#include "native/close_notices.h"
#include "native/linux/close_notices.h"
#include "private_network.h"

using namespace tavrel::native;
using namespace std::chrono_literals;
using tavrel::test::NoticeLog;
using tavrel::test::localPort;
using tavrel::test::loopbackAddress;
using tavrel::test::socketCookie;
using tavrel::test::Socket;

namespace {

constexpr std::size_t Payload = 100'000;
constexpr std::uint32_t MibTcpStateClosed = 1;

struct Family {
    int family;
    const char* loopbackText;
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.loopbackText; }

std::uint64_t retransmitted(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof(info);
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? info.tcpi_bytes_retrans
                                                                         : 0;
}

void expectNoLosses(const CloseNoticeLosses& losses)
{
    EXPECT_EQ(losses.queueFull, 0u);
    EXPECT_EQ(losses.systemDropped, 0u);
    EXPECT_EQ(losses.droppedUncounted, 0u);
    EXPECT_EQ(losses.undecodable, 0u);
}

class CloseNoticesLive : public testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        if (!tavrel::test::inPrivateNetwork())
            GTEST_SKIP() << "needs a network namespace of its own, to count notices";
        ASSERT_EQ(m_notices.start(), CloseNotices::Start::listening) << m_notices.lastError();
    }

    NoticeLog m_log;
    CloseNotices m_notices{[this](ClosedSockets batch) { m_log.add(std::move(batch)); }};
};

std::string familyName(const testing::TestParamInfo<Family>& info)
{
    return info.param.family == AF_INET6 ? "IpV6" : "IpV4";
}

}  // namespace

// The accepting end received exactly what was sent; the connecting end sent
// it, plus what a loaded machine sent again.
TEST_P(CloseNoticesLive, AShortConnectionIsReportedOnceEachSideWithItsEndpointsAndBytes)
{
    const int family = GetParam().family;
    Socket listener(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = loopbackAddress(family);
    ASSERT_EQ(::bind(listener.fd(), address.get(), address.length), 0);
    ASSERT_EQ(::listen(listener.fd(), 4), 0);
    const std::uint16_t serverPort = localPort(listener.fd());

    Socket connecting(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto serverAddress = loopbackAddress(family, serverPort);
    ASSERT_EQ(::connect(connecting.fd(), serverAddress.get(), serverAddress.length), 0)
        << std::strerror(errno);
    Socket accepting(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(accepting.fd(), 0);
    const std::uint16_t clientPort = localPort(connecting.fd());
    const std::uint64_t connectingCookie = socketCookie(connecting.fd());
    const std::uint64_t acceptingCookie = socketCookie(accepting.fd());
    ASSERT_TRUE(tavrel::test::transfer(connecting.fd(), accepting.fd(), Payload));
    std::this_thread::sleep_for(50ms);  // the connection's life
    const std::uint64_t againAtMost = retransmitted(connecting.fd());
    // An orderly close, the accepting end first: once its FIN is acknowledged
    // the kernel hands it to a small TIME_WAIT record and destroys the socket,
    // before the other end's FIN could arrive, which the kernel would count
    // as one byte received. A reset would not do either: the kernel wipes the
    // endpoints and counts of a socket it aborts for its own side.
    accepting.close();
    ASSERT_TRUE(m_log.missing({acceptingCookie}, 30s).empty());
    connecting.close();
    ASSERT_TRUE(m_log.missing({connectingCookie}, 30s).empty());
    std::this_thread::sleep_for(100ms);  // room for a repeat, had there been one
    const auto connectingNotices = m_log.withCookie(connectingCookie);
    const auto acceptingNotices = m_log.withCookie(acceptingCookie);
    ASSERT_EQ(connectingNotices.size(), 1u);
    ASSERT_EQ(acceptingNotices.size(), 1u);
    const ClosedSocket& client = connectingNotices.front();
    const ClosedSocket& server = acceptingNotices.front();
    const std::string loopbackText = GetParam().loopbackText;
    for (const ClosedSocket& closed : {client, server}) {
        EXPECT_TRUE(closed.isTcp);
        EXPECT_EQ(closed.isIpV6, family == AF_INET6);
        EXPECT_EQ(closed.localAddress, loopbackText);
        EXPECT_EQ(closed.remoteAddress, loopbackText);
        EXPECT_EQ(closed.stateCode, MibTcpStateClosed);
        EXPECT_EQ(closed.uid, ::geteuid());
        EXPECT_EQ(closed.traffic, TrafficStatus::counted);
        EXPECT_GT(closed.readUtcMs, 0);
        EXPECT_GT(closed.readMonotonicNs, 0);
    }
    EXPECT_EQ(client.localPort, clientPort);
    EXPECT_EQ(client.remotePort, serverPort);
    EXPECT_EQ(server.localPort, serverPort);
    EXPECT_EQ(server.remotePort, clientPort);
    EXPECT_EQ(server.bytesReceived, Payload);
    EXPECT_EQ(server.bytesSent, 0u);
    EXPECT_GE(client.bytesSent, Payload);
    EXPECT_LE(client.bytesSent, Payload + againAtMost);
    // Nothing but the accepting end's FIN, which takes a sequence number.
    EXPECT_EQ(client.bytesReceived, 1u);
    // The listener is still open: no notice of it, until it closes.
    const std::uint64_t listenerCookie = socketCookie(listener.fd());
    EXPECT_TRUE(m_log.withCookie(listenerCookie).empty());
    listener.close();
    EXPECT_TRUE(m_log.missing({listenerCookie}, 30s).empty());
    expectNoLosses(m_notices.losses());
}

TEST_P(CloseNoticesLive, AClosedUdpSocketIsReported)
{
    const int family = GetParam().family;
    Socket udp(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const auto address = loopbackAddress(family);
    ASSERT_EQ(::bind(udp.fd(), address.get(), address.length), 0);
    const std::uint16_t port = localPort(udp.fd());
    const std::uint64_t cookie = socketCookie(udp.fd());
    udp.close();

    ASSERT_TRUE(m_log.missing({cookie}, 30s).empty());
    const auto notices = m_log.withCookie(cookie);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(notices.front().isTcp);
    EXPECT_EQ(notices.front().isIpV6, family == AF_INET6);
    EXPECT_EQ(notices.front().localAddress, GetParam().loopbackText);
    EXPECT_EQ(notices.front().localPort, port);
    EXPECT_EQ(notices.front().remotePort, 0);
    EXPECT_EQ(notices.front().stateCode, 0u);
    EXPECT_EQ(notices.front().traffic, TrafficStatus::notApplicable);
    expectNoLosses(m_notices.losses());
}

INSTANTIATE_TEST_SUITE_P(Families, CloseNoticesLive,
                         testing::Values(Family{AF_INET, "127.0.0.1"}, Family{AF_INET6, "::1"}),
                         familyName);

// Twelve thousand closes a second for three seconds: the listener's own counters
// say nothing was lost, and every socket made is among the notices.
TEST(CloseNoticesBurst, TenThousandClosesASecondLoseNone)
{
    if (!tavrel::test::inPrivateNetwork())
        GTEST_SKIP() << "needs a network namespace of its own, to count notices";
    NoticeLog log;
    CloseNotices notices([&](ClosedSockets batch) { log.add(std::move(batch)); });
    ASSERT_EQ(notices.start(), CloseNotices::Start::listening) << notices.lastError();

    const auto burst = tavrel::test::closeBurst(36'000, 12'000);
    ASSERT_TRUE(burst.complete);
    const auto missing = log.missing(burst.cookies, 60s);
    const CloseNoticeLosses losses = notices.losses();
    notices.stop();
    std::printf("%zu closes in %.2f s (%.0f a second), %zu notices in %zu batches\n",
                burst.cookies.size(), burst.seconds, double(burst.cookies.size()) / burst.seconds,
                log.count(), log.batches());
    expectNoLosses(losses);
    EXPECT_TRUE(missing.empty()) << missing.size() << " sockets never reported";
}

namespace {

// Closes `count` UDP sockets on 127.0.0.1 as fast as it can; their cookies.
std::vector<std::uint64_t> closeUdpSockets(std::size_t count)
{
    std::vector<std::uint64_t> cookies;
    for (std::size_t i = 0; i < count; ++i) {
        Socket udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const auto address = loopbackAddress(AF_INET);
        if (::bind(udp.fd(), address.get(), address.length) != 0)
            break;
        cookies.push_back(socketCookie(udp.fd()));
    }
    return cookies;
}

// How many of `cookies` the log holds.
std::size_t seenOf(const NoticeLog& log, const std::vector<std::uint64_t>& cookies)
{
    std::size_t seen = 0;
    for (const std::uint64_t cookie : cookies)
        seen += log.withCookie(cookie).size();
    return seen;
}

}  // namespace

// A receiver that takes its time does not hold up the reading: what does not
// fit the queue behind it is counted lost, exactly, and the rest arrives.
TEST(CloseNoticeLosses, ASlowReceiverLosesWhatOverflowsTheQueueCounted)
{
    if (!tavrel::test::inPrivateNetwork())
        GTEST_SKIP() << "needs a network namespace of its own, to count notices";
    constexpr std::uint32_t QueueBound = 16;
    NoticeLog log;
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<std::size_t> inHand = 0;
    CloseNotices notices(
        [&](ClosedSockets batch) {
            inHand += batch.size();
            const std::lock_guard wait(gate);  // the first batch waits for the test
            log.add(std::move(batch));
        },
        QueueBound);
    ASSERT_EQ(notices.start(), CloseNotices::Start::listening);

    const auto cookies = closeUdpSockets(500);
    ASSERT_EQ(cookies.size(), 500u);
    // The reader goes on while the receiver is held: every notice read is in
    // the receiver's hand, queued (at most the bound) or counted lost.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (inHand + notices.losses().queueFull + QueueBound < cookies.size()
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    held.unlock();
    const CloseNoticeLosses losses = notices.losses();
    notices.stop();  // hands on what was queued

    EXPECT_GT(losses.queueFull, 0u);
    EXPECT_EQ(seenOf(log, cookies) + losses.queueFull, cookies.size());
    EXPECT_EQ(losses.systemDropped, 0u);
}

namespace {

void logBatch(void* context, const SocketCloseNotice* notices, std::uint32_t count)
{
    ClosedSockets batch;
    for (std::uint32_t i = 0; i < count; ++i)
        batch.push_back(closedSocketOf(notices[i]));
    static_cast<NoticeLog*>(context)->add(std::move(batch));
}

}  // namespace

// With almost no room in the kernel, it drops notices while the reader sleeps;
// the listener counts them from the kernel's own drop count, so what arrived
// and what was dropped add up to the sockets closed.
TEST(CloseNoticeLosses, WhatTheKernelDropsIsCountedExactly)
{
    if (!tavrel::test::inPrivateNetwork())
        GTEST_SKIP() << "needs a network namespace of its own, to count notices";
    NoticeLog log;
    tavrel::native::linuxapi::CloseNoticeListener listener(&logBatch, &log, 1'000'000, 1);
    ASSERT_EQ(listener.start(), NoError);

    const auto cookies = closeUdpSockets(2000);
    ASSERT_EQ(cookies.size(), 2000u);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const auto accounted = [&] {
        const CloseNoticeLosses losses = listener.losses();
        return seenOf(log, cookies) + losses.systemDropped + losses.droppedUncounted;
    };
    while (accounted() < cookies.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    listener.stop();
    const CloseNoticeLosses losses = listener.losses();

    if (losses.systemDropped == 0 && losses.droppedUncounted == 0)
        GTEST_SKIP() << "the reader kept up with a receive buffer of "
                     << listener.receiveBufferBytes() << " bytes: nothing was dropped";
    EXPECT_EQ(losses.droppedUncounted, 0u) << "this kernel does not tell its drop count";
    EXPECT_EQ(seenOf(log, cookies) + losses.systemDropped, cookies.size());
    EXPECT_EQ(losses.queueFull, 0u);
}
