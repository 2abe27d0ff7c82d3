// SPDX-License-Identifier: MIT
// The portable listener over the close-notice functions, given fakes: where
// the system has none it is not available; its refusals are told apart; each
// batch reaches the receiver in the tables' texts; it stops what it started.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "native/close_notices.h"

using namespace tavrel::native;

namespace {

// What the fake system functions saw and answer; one test at a time.
struct FakeSystem {
    // Any other value makes fakeStart refuse before it records a thing.
    std::uint32_t startResult = NoError;
    // Kept with its context so that a test can call it as the system would.
    SocketCloseNoticesFn* deliver = nullptr;
    void* context = nullptr;
    std::uint32_t queueBound = 0;
    // Each stop adds an entry, repeats included, so a listener stopped twice is noticed.
    std::vector<Handle> stopped;
    SocketCloseNoticeLosses losses;
};
// Global because the functions are plain pointers and start is the only one handed a context; the
// fixture clears it before each test.
FakeSystem fake;
constexpr Handle FakeHandle = 77;

std::uint32_t fakeStart(SocketCloseNoticesFn* deliver, void* context, std::uint32_t queueBound,
                        Handle* listener)
{
    // On refusal the listener cell stays unwritten.
    if (fake.startResult != NoError)
        return fake.startResult;
    fake.deliver = deliver;
    fake.context = context;
    fake.queueBound = queueBound;
    *listener = FakeHandle;
    return NoError;
}

std::uint32_t fakeLosses(Handle listener, SocketCloseNoticeLosses* losses)
{
    if (listener != FakeHandle)
        return ErrorInvalidHandle;
    *losses = fake.losses;
    return NoError;
}

std::uint32_t fakeStop(Handle listener)
{
    // Any handle is accepted; the tests compare the list with what they expect.
    fake.stopped.push_back(listener);
    return NoError;
}

constexpr CloseNoticeFunctions FakeFunctions{fakeStart, fakeLosses, fakeStop};

class CloseNoticesOverFakes : public testing::Test {
protected:
    // Without this, stops and results of one test would leak into the next.
    void SetUp() override { fake = {}; }

    std::vector<ClosedSockets> m_batches;
    // The receiver holds the fixture's address and keeps each batch by moving it, so the batches
    // can be looked at after delivery.
    CloseNotices::Receiver m_receiver = [this](ClosedSockets batch) {
        m_batches.push_back(std::move(batch));
    };
};

// Addresses are in network byte order, filled from byte 0. Each field has a value of its own, so a
// mix-up between two of them shows in the comparison.
SocketCloseNotice tcpV6Notice()
{
    SocketCloseNotice n;
    n.addressFamily = AfInet6;
    n.protocol = 6;
    n.localAddress[0] = 0xfe;  // fe80::1, link-local
    n.localAddress[1] = 0x80;
    n.localAddress[15] = 1;
    n.remoteAddress[0] = 0x20;  // 2001:db8::2
    n.remoteAddress[1] = 0x01;
    n.remoteAddress[2] = 0x0d;
    n.remoteAddress[3] = 0xb8;
    n.remoteAddress[15] = 2;
    n.localPort = 8080;
    n.remotePort = 51000;
    n.scopeId = 4;
    n.stateCode = 1;
    n.uid = 1000;
    n.cookie = 99;
    // The last two are bytes received, then bytes sent, as the test of the batch expects them.
    n.traffic = {RowTrafficCounted, 0, 500, 700};
    n.readUtcMs = 1'700'000'000'000;
    n.readMonotonicNs = 42;
    return n;
}

SocketCloseNotice udpV4Notice()
{
    SocketCloseNotice n;
    n.addressFamily = AfInet;
    n.protocol = 17;
    const std::uint8_t local[4] = {127, 0, 0, 1};
    // IPv4 uses only the first 4 bytes of the address field. The remote end is left at its
    // default, which must come out as 0.0.0.0.
    std::memcpy(n.localAddress, local, 4);
    n.localPort = 53;
    n.stateCode = 7;  // not a TCP state: dropped
    n.traffic = {RowTrafficNotApplicable, 0, 0, 0};
    return n;
}

}  // namespace

TEST_F(CloseNoticesOverFakes, WithoutTheFunctionsItIsNotAvailable)
{
    // One function missing of the three is enough, even though start and stop are there. Stopping
    // afterwards must not reach fakeStop.
    CloseNotices notices(m_receiver, 10, CloseNoticeFunctions{fakeStart, nullptr, fakeStop});
    EXPECT_EQ(notices.start(), CloseNotices::Start::notAvailable);
    EXPECT_FALSE(notices.listening());
    EXPECT_EQ(notices.losses().queueFull, 0u);
    notices.stop();
    EXPECT_TRUE(fake.stopped.empty());
}

TEST_F(CloseNoticesOverFakes, ASystemWithoutTheGroupsIsNotAvailableAndARefusalIsAFailure)
{
    // Only this error is told as not available; another, such as access denied below, is a failure
    // whose code lastError keeps.
    fake.startResult = ErrorNotSupported;
    CloseNotices unsupported(m_receiver, 10, FakeFunctions);
    EXPECT_EQ(unsupported.start(), CloseNotices::Start::notAvailable);

    fake.startResult = ErrorAccessDenied;
    CloseNotices refused(m_receiver, 10, FakeFunctions);
    EXPECT_EQ(refused.start(), CloseNotices::Start::failed);
    EXPECT_EQ(refused.lastError(), ErrorAccessDenied);
    EXPECT_FALSE(refused.listening());
}

TEST_F(CloseNoticesOverFakes, EachBatchReachesTheReceiverInTheTablesTexts)
{
    CloseNotices notices(m_receiver, 123, FakeFunctions);
    ASSERT_EQ(notices.start(), CloseNotices::Start::listening);
    EXPECT_EQ(fake.queueBound, 123u);
    const SocketCloseNotice batch[] = {tcpV6Notice(), udpV4Notice()};
    // Delivery is direct: the receiver has run by the time this returns, so the batch can be
    // checked without waiting.
    fake.deliver(fake.context, batch, 2);

    ASSERT_EQ(m_batches.size(), 1u);
    ASSERT_EQ(m_batches[0].size(), 2u);
    ClosedSocket tcp;
    tcp.isTcp = true;
    tcp.isIpV6 = true;
    tcp.localAddress = "fe80::1%4";  // the scope goes with the link-local end only
    tcp.localPort = 8080;
    tcp.remoteAddress = "2001:db8::2";
    tcp.remotePort = 51000;
    tcp.stateCode = 1;
    tcp.uid = 1000;
    tcp.socketCookie = 99;
    tcp.traffic = TrafficStatus::counted;
    tcp.bytesReceived = 500;
    tcp.bytesSent = 700;
    tcp.readUtcMs = 1'700'000'000'000;
    tcp.readMonotonicNs = 42;
    EXPECT_EQ(m_batches[0][0], tcp);

    const ClosedSocket& udp = m_batches[0][1];
    EXPECT_FALSE(udp.isTcp);
    EXPECT_EQ(udp.localAddress, "127.0.0.1");
    EXPECT_EQ(udp.remoteAddress, "0.0.0.0");
    // The notice said 7, which has no meaning for UDP, so 0 is expected.
    EXPECT_EQ(udp.stateCode, 0u);
    EXPECT_EQ(udp.traffic, TrafficStatus::notApplicable);
}

TEST_F(CloseNoticesOverFakes, LossesComeFromTheListenerAndStopEndsItOnce)
{
    {
        CloseNotices notices(m_receiver, 10, FakeFunctions);
        ASSERT_EQ(notices.start(), CloseNotices::Start::listening);
        // Changed after the start, to show that losses() asks the listener anew instead of keeping
        // an earlier answer.
        fake.losses.queueFull = 3;
        fake.losses.systemDropped = 5;
        EXPECT_EQ(notices.losses().queueFull, 3u);
        EXPECT_EQ(notices.losses().systemDropped, 5u);
        notices.stop();
        EXPECT_EQ(notices.losses().queueFull, 0u);  // no longer listening
    }  // and the destructor does not stop it again
    // Checked outside the block, when the destructor has run as well: one entry proves that the
    // explicit stop was the only one.
    EXPECT_EQ(fake.stopped, std::vector<Handle>{FakeHandle});

    {
        CloseNotices notices(m_receiver, 10, FakeFunctions);
        ASSERT_EQ(notices.start(), CloseNotices::Start::listening);
    }  // left running: the destructor stops it
    // The fake is not cleared between the blocks, so 2 is one stop from each.
    EXPECT_EQ(fake.stopped.size(), 2u);
}
