// SPDX-License-Identifier: MIT
// The close notices a datagram of the destroy groups carries: read as the
// kernel writes them, never past a message, only from the kernel, and each
// one that claims to be a notice but cannot be read counted.
#include <gtest/gtest.h>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "native/close_notices.h"
#include "native/linux/close_notice_decoder.h"

using namespace tavrel::native;
using namespace tavrel::native::linuxapi;

namespace {

// Builds netlink messages byte by byte and checks what decodeCloseNotices makes of them. A Notice
// starts as the fixed record, chained calls append attributes in call order, and datagramOf joins
// the finished messages. The decoder fills a vector and returns how many messages it could not
// read; the parameterised cases check that number and the first decoded notice, while the separate
// tests cover order, sender and overrunning lengths. The builder and the expected ClosedSocket
// values share these constants, so the two sides have to change together.
constexpr std::uint8_t TcpClose = 7, TcpEstablished = 1;
// State numbers after translation: the kernel's 7 is expected as 1, and its 1 as 5.
constexpr std::uint32_t MibClosed = 1, MibEstablished = 5;
constexpr std::uint64_t Received = 1'000'000, Sent = 12'345;
// All eight bytes differ, so exchanged halves or a wrong byte order would show in the comparison.
constexpr std::uint64_t Cookie = 0x1122334455667788;

// One message: the netlink header, the fixed record, attributes padded to 4.
class Notice {
public:
    // Each family but AF_INET takes the IPv6 branch, so the AF_UNIX case differs from a readable
    // record by its family number alone, not by empty addresses.
    Notice(std::uint8_t family, std::uint8_t state, std::uint16_t type = SOCK_DIAG_BY_FAMILY)
        : m_type(type)
    {
        inet_diag_msg msg{};
        msg.idiag_family = family;
        msg.idiag_state = state;
        // Ports and addresses go in network order, but the cookie is two host-order words, low
        // half first: 0x55667788, then 0x11223344.
        msg.id.idiag_sport = htons(40000);
        msg.id.idiag_dport = htons(443);
        msg.id.idiag_cookie[0] = std::uint32_t(Cookie);
        msg.id.idiag_cookie[1] = std::uint32_t(Cookie >> 32);
        msg.idiag_uid = 1000;
        if (family == AF_INET) {
            msg.id.idiag_src[0] = htonl(0x7f000001);
            msg.id.idiag_dst[0] = htonl(0x7f000002);
        } else {
            msg.id.idiag_src[3] = htonl(1);           // ::1
            msg.id.idiag_dst[0] = htonl(0xfe800000);  // fe80::2, link-local
            msg.id.idiag_dst[3] = htonl(2);
            // This index becomes the "%3" that udpV6() expects after the link-local remote
            // address.
            msg.id.idiag_if = 3;
        }
        m_body.resize(sizeof(msg));
        std::memcpy(m_body.data(), &msg, sizeof(msg));
    }

    // The length field counts the four header bytes and the value but not the padding. A protocol
    // attribute therefore says 5 and occupies 8 bytes. The header is written low byte first, which
    // matches the kernel's layout on a little-endian host.
    Notice& attribute(std::uint16_t type, std::vector<std::uint8_t> value)
    {
        const auto total = std::uint16_t(4 + value.size());
        const std::uint8_t header[4] = {std::uint8_t(total), std::uint8_t(total >> 8),
                                        std::uint8_t(type), std::uint8_t(type >> 8)};
        m_body.insert(m_body.end(), header, header + 4);
        m_body.insert(m_body.end(), value.begin(), value.end());
        // Rounds the body up to a multiple of four, so the next attribute starts aligned: a
        // 72-byte record plus 5 bytes makes 77, which becomes 80.
        m_body.resize((m_body.size() + 3) & ~std::size_t{3});
        return *this;
    }
    Notice& protocol(std::uint8_t number) { return attribute(INET_DIAG_PROTOCOL, {number}); }
    Notice& tcpInfo(std::size_t length = sizeof(tcp_info))
    {
        tcp_info info{};
        info.tcpi_bytes_received = Received;
        info.tcpi_bytes_sent = Sent;
        std::vector<std::uint8_t> value(sizeof(info));
        std::memcpy(value.data(), &info, sizeof(info));
        // Shortens the value from its end, as a smaller structure would be; the attribute's length
        // then follows the shortened value, so the message stays consistent.
        value.resize(length);
        return attribute(INET_DIAG_INFO, value);
    }
    // Cuts the record to `size` bytes after the netlink header.
    Notice& cut(std::size_t size)
    {
        // Takes effect before bytes() works out the length, so the header agrees with the
        // shortened body and the record itself is what is too short.
        m_body.resize(size);
        return *this;
    }

    // Computes the header last, from whatever the body has become. The stated length leaves out
    // the final padding, which is added only so that a following message starts on a four-byte
    // boundary: a body cut to 71 bytes gives a length of 87 in 88 bytes.
    std::vector<std::uint8_t> bytes() const
    {
        nlmsghdr header{};
        header.nlmsg_len = std::uint32_t(sizeof(header) + m_body.size());
        header.nlmsg_type = m_type;
        std::vector<std::uint8_t> out(sizeof(header));
        std::memcpy(out.data(), &header, sizeof(header));
        out.insert(out.end(), m_body.begin(), m_body.end());
        out.resize((out.size() + 3) & ~std::size_t{3});
        return out;
    }

private:
    std::uint16_t m_type;
    std::vector<std::uint8_t> m_body;
};

// Needs no padding of its own, since bytes() already returns a multiple of four.
std::vector<std::uint8_t> datagramOf(const std::vector<Notice>& notices)
{
    std::vector<std::uint8_t> out;
    for (const Notice& n : notices) {
        const auto bytes = n.bytes();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<Notice> notices;
    // The expected return value of the decoder, counted over the whole datagram.
    std::size_t unreadable;
    // What the first notice decodes to, in the tables' texts; unused when none.
    ClosedSocket expected;
};

// Mirrors the AF_INET branch of Notice: 0x7f000001 is 127.0.0.1. The byte counts keep their
// defaults unless the traffic is counted, so a decoder that filled them in without data would fail
// the comparison.
ClosedSocket tcpV4(TrafficStatus traffic, std::uint32_t state = MibClosed)
{
    ClosedSocket c;
    c.isTcp = true;
    c.localAddress = "127.0.0.1";
    c.localPort = 40000;
    c.remoteAddress = "127.0.0.2";
    c.remotePort = 443;
    c.stateCode = state;
    c.uid = 1000;
    c.socketCookie = Cookie;
    c.traffic = traffic;
    if (traffic == TrafficStatus::counted) {
        c.bytesReceived = Received;
        c.bytesSent = Sent;
    }
    return c;
}

// The state code stays at its default although the notice carries TcpClose, because a UDP socket
// has no TCP state to report.
ClosedSocket udpV6()
{
    ClosedSocket c;
    c.isIpV6 = true;
    c.localAddress = "::1";  // the device names the link-local end alone
    c.localPort = 40000;
    c.remoteAddress = "fe80::2%3";
    c.remotePort = 443;
    c.uid = 1000;
    c.socketCookie = Cookie;
    c.traffic = TrafficStatus::notApplicable;
    return c;
}

// The case's name, not its bytes, in test listings.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CloseNoticeDecoding : public testing::TestWithParam<Case> {};

// GoogleTest accepts only letters, digits and underscores here, and each name must be unique
// within the suite.
std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

}  // namespace

TEST_P(CloseNoticeDecoding, DecodesEachNoticeOrCountsItUnreadable)
{
    const Case& c = GetParam();
    const auto datagram = datagramOf(c.notices);
    std::vector<SocketCloseNotice> out;
    // The 0 is the sender's netlink port id, which is the kernel's.
    EXPECT_EQ(decodeCloseNotices(datagram, 0, out), c.unreadable);
    // Where each message is unreadable there is no first notice, and front() on an empty vector
    // would be undefined.
    if (out.empty())
        return;
    EXPECT_EQ(closedSocketOf(out.front()), c.expected);
}

// Each row gives a name, the messages, the unreadable count and the first decoded socket. In
// OneBadAmongGood the middle notice lacks a protocol, so it alone is counted and the TCP notice
// before it is still the one compared.
INSTANTIATE_TEST_SUITE_P(
    Notices, CloseNoticeDecoding,
    testing::Values(
        Case{"TcpWithItsFinalCounts", {Notice(AF_INET, TcpClose).protocol(IPPROTO_TCP).tcpInfo()}, 0,
             tcpV4(TrafficStatus::counted)},
        // Counts are those of the socket's life whatever its last state.
        Case{"TcpEstablishedToTheLast",
             {Notice(AF_INET, TcpEstablished).protocol(IPPROTO_TCP).tcpInfo()}, 0,
             tcpV4(TrafficStatus::counted, MibEstablished)},
        Case{"TcpWithoutTcpInfo", {Notice(AF_INET, TcpClose).protocol(IPPROTO_TCP)}, 0,
             tcpV4(TrafficStatus::noData)},
        // An older kernel's tcp_info ends before the byte counts.
        Case{"TcpInfoTooShortForTheCounts",
             {Notice(AF_INET, TcpClose).protocol(IPPROTO_TCP)
                  .tcpInfo(offsetof(tcp_info, tcpi_bytes_received))},
             0, tcpV4(TrafficStatus::noData)},
        Case{"UdpOverIpV6", {Notice(AF_INET6, TcpClose).protocol(IPPROTO_UDP)}, 0, udpV6()},
        Case{"WithoutAProtocol", {Notice(AF_INET, TcpClose).tcpInfo()}, 1, {}},
        Case{"OfAnotherProtocol", {Notice(AF_INET, TcpClose).protocol(IPPROTO_SCTP)}, 1, {}},
        Case{"OfAnotherFamily", {Notice(AF_UNIX, TcpClose).protocol(IPPROTO_TCP)}, 1, {}},
        Case{"ShorterThanARecord",
             {Notice(AF_INET, TcpClose).cut(sizeof(inet_diag_msg) - 1)}, 1, {}},
        // Other message types carry no socket: skipped, the next one read.
        Case{"NoopBeforeANotice",
             {Notice(AF_INET, TcpClose, NLMSG_NOOP),
              Notice(AF_INET, TcpClose).protocol(IPPROTO_TCP).tcpInfo()},
             0, tcpV4(TrafficStatus::counted)},
        Case{"OneBadAmongGood",
             {Notice(AF_INET, TcpClose).protocol(IPPROTO_TCP).tcpInfo(),
              Notice(AF_INET, TcpClose), Notice(AF_INET6, TcpClose).protocol(IPPROTO_UDP)},
             1, tcpV4(TrafficStatus::counted)}),
    caseName);

TEST(CloseNoticeDatagram, EveryNoticeOfADatagramIsTakenInOrder)
{
    const auto datagram = datagramOf({Notice(AF_INET, TcpClose).protocol(IPPROTO_TCP).tcpInfo(),
                                      Notice(AF_INET6, TcpClose).protocol(IPPROTO_UDP)});
    std::vector<SocketCloseNotice> out;
    EXPECT_EQ(decodeCloseNotices(datagram, 0, out), 0u);
    // Has to stop the test on a mismatch, because the lines below index both elements.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].protocol, unsigned(IPPROTO_TCP));
    EXPECT_EQ(out[1].protocol, unsigned(IPPROTO_UDP));
}

TEST(CloseNoticeDatagram, OnlyTheKernelIsBelieved)
{
    const auto datagram = datagramOf({Notice(AF_INET, TcpClose).protocol(IPPROTO_TCP)});
    std::vector<SocketCloseNotice> out;
    // A non-zero port id belongs to a user-space sender. The datagram is dropped whole and returns
    // 0, so it does not add to the unreadable count either.
    EXPECT_EQ(decodeCloseNotices(datagram, 4242, out), 0u);
    EXPECT_TRUE(out.empty());
}

// A message whose length runs past the datagram, or an attribute past its
// record: nothing is read beyond what arrived.
TEST(CloseNoticeDatagram, LengthsThatOverrunAreNotFollowed)
{
    auto datagram = datagramOf({Notice(AF_INET, TcpClose).protocol(IPPROTO_TCP).tcpInfo()});
    std::vector<SocketCloseNotice> out;
    auto overlong = datagram;
    const std::uint32_t length = std::uint32_t(overlong.size() + 4);
    // The length is the first field of the netlink header, so overwriting the first four bytes
    // makes the message claim four bytes more than the datagram holds.
    std::memcpy(overlong.data(), &length, sizeof(length));
    EXPECT_EQ(decodeCloseNotices(overlong, 0, out), 1u);
    EXPECT_TRUE(out.empty());

    // The tcp_info attribute says it is longer than what follows it.
    const std::size_t infoHeader = sizeof(nlmsghdr) + sizeof(inet_diag_msg) + 8;
    auto attributeOverrun = datagram;
    // The offset skips the netlink header, the record and the 8 bytes of the padded protocol
    // attribute. These two bytes make the length 0x0fff, or 4095, and leave the attribute's type
    // as it was.
    attributeOverrun[infoHeader] = 0xff;
    attributeOverrun[infoHeader + 1] = 0x0f;
    // The protocol was read before the bad attribute, so the notice still counts as readable and
    // only loses its byte counts. The vector is reused, so the size of one below also relies on
    // the first decode having added nothing.
    EXPECT_EQ(decodeCloseNotices(attributeOverrun, 0, out), 0u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].traffic.status, RowTrafficNoData);
}
