// SPDX-License-Identifier: MIT
// SetTcpEntry on Linux without the kernel: the SOCK_DESTROY request a row
// becomes, how the kernel's answer is read, and the result codes.
#include <gtest/gtest.h>

#include <linux/sock_diag.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <variant>
#include <vector>

#include "native/linux/set_tcp_entry.h"

using namespace tavrel::native;
using namespace tavrel::native::linuxapi;

namespace {

// 127.0.0.1:8080 → 10.1.2.3:443, asking for the delete-TCB state.
std::vector<std::uint8_t> mibRow(std::uint8_t state = 12)
{
    return {state, 0, 0, 0,           0x7F, 0x00, 0x00, 0x01, 0x1F, 0x90,
            0xAA,  0xBB, 0x0A, 0x01, 0x02, 0x03, 0x01, 0xBB, 0xCC, 0xDD};
}

template <typename T>
std::vector<std::uint8_t> bytesOf(const T& value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    return {p, p + sizeof(T)};
}

// One netlink message: header, then `payload`, padded to four bytes.
std::vector<std::uint8_t> message(std::uint16_t type, std::uint32_t sequence,
                                  const std::vector<std::uint8_t>& payload)
{
    nlmsghdr header{};
    header.nlmsg_len = std::uint32_t(sizeof(nlmsghdr) + payload.size());
    header.nlmsg_type = type;
    header.nlmsg_seq = sequence;
    std::vector<std::uint8_t> bytes = bytesOf(header);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes.resize(NLMSG_ALIGN(bytes.size()));
    return bytes;
}

// The acknowledgement the kernel sends: the error code, then our header.
std::vector<std::uint8_t> answer(int error, std::uint32_t sequence)
{
    nlmsgerr body{};
    body.error = error;
    body.msg.nlmsg_seq = sequence;
    return message(NLMSG_ERROR, sequence, bytesOf(body));
}

std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(DestroyRequest, NamesTheRowsFourTupleExactly)
{
    const auto row = mibRow();
    const auto socket = socketIdOfRow(row.data());
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->cookie, 0u);  // a MIB_TCPROW names no cookie
    // The row's socket is first looked up, never destroyed by its addresses.
    for (const std::uint16_t type : {std::uint16_t(SOCK_DIAG_BY_FAMILY), std::uint16_t(SOCK_DESTROY)}) {
        const auto request = socketRequest(type, *socket, 77);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->header.nlmsg_len, sizeof(DiagSocketRequest));
        EXPECT_EQ(request->header.nlmsg_type, type);
        EXPECT_EQ(request->header.nlmsg_flags,
                  type == SOCK_DESTROY ? NLM_F_REQUEST | NLM_F_ACK : NLM_F_REQUEST);
        EXPECT_EQ(request->header.nlmsg_seq, 77u);
        EXPECT_EQ(request->request.sdiag_family, AF_INET);
        EXPECT_EQ(request->request.sdiag_protocol, IPPROTO_TCP);
        const inet_diag_sockid& id = request->request.id;
        // Ports from the first two bytes of their fields, in network order.
        EXPECT_EQ(ntohs(id.idiag_sport), 8080);
        EXPECT_EQ(ntohs(id.idiag_dport), 443);
        EXPECT_EQ(ntohl(id.idiag_src[0]), 0x7F000001u);
        EXPECT_EQ(ntohl(id.idiag_dst[0]), 0x0A010203u);
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(id.idiag_src[i], 0u);
            EXPECT_EQ(id.idiag_dst[i], 0u);
        }
        EXPECT_EQ(id.idiag_if, 0u);
        EXPECT_EQ(id.idiag_cookie[0], INET_DIAG_NOCOOKIE);
        EXPECT_EQ(id.idiag_cookie[1], INET_DIAG_NOCOOKIE);
    }
}

TEST(DestroyRequest, ASocketWithACookieIsNamedByItOfEitherFamily)
{
    TcpSocketId socket;
    socket.addressFamily = AfInet6;
    socket.localAddress[15] = 1;  // ::1
    socket.remoteAddress[0] = 0xfe;
    socket.remoteAddress[1] = 0x80;
    socket.remoteAddress[15] = 7;
    socket.localPort = 7101;
    socket.remotePort = 42524;
    socket.scopeId = 3;
    socket.cookie = 0x0000'0001'2345'6789;
    const auto request = socketRequest(SOCK_DESTROY, socket, 5);
    ASSERT_TRUE(request);
    const inet_diag_sockid& id = request->request.id;
    EXPECT_EQ(request->request.sdiag_family, AF_INET6);
    EXPECT_EQ(std::memcmp(id.idiag_src, socket.localAddress, 16), 0);
    EXPECT_EQ(std::memcmp(id.idiag_dst, socket.remoteAddress, 16), 0);
    EXPECT_EQ(ntohs(id.idiag_sport), 7101);
    EXPECT_EQ(ntohs(id.idiag_dport), 42524);
    EXPECT_EQ(id.idiag_if, 3u);
    // The kernel's order: the low word first.
    EXPECT_EQ(id.idiag_cookie[0], 0x2345'6789u);
    EXPECT_EQ(id.idiag_cookie[1], 0x1u);

    socket.addressFamily = 99;
    EXPECT_FALSE(socketRequest(SOCK_DESTROY, socket, 5));
    EXPECT_EQ(DestroyTcpSocket(&socket), ErrorInvalidParameter);  // nothing is sent
    socket.addressFamily = AfInet6;
    socket.cookie = 0;
    EXPECT_EQ(DestroyTcpSocket(&socket), ErrorInvalidParameter);  // no cookie, no destroy
    EXPECT_EQ(DestroyTcpSocket(nullptr), ErrorInvalidParameter);
}

TEST(DestroyRequest, OnlyTheDeleteStateIsAcceptedAndTheRestIsAnInvalidParameter)
{
    EXPECT_FALSE(socketIdOfRow(nullptr));
    EXPECT_EQ(SetTcpEntry(nullptr), ErrorInvalidParameter);
    for (const std::uint8_t state : {0, 1, 2, 5, 11, 13, 255}) {
        auto row = mibRow(state);
        EXPECT_FALSE(socketIdOfRow(row.data())) << int(state);
        EXPECT_EQ(SetTcpEntry(row.data()), ErrorInvalidParameter) << int(state);
    }
    // The whole state word counts, not its low byte.
    auto row = mibRow();
    row[1] = 1;
    EXPECT_FALSE(socketIdOfRow(row.data()));
}

// What a lookup by a MIB_TCPROW finds is destroyed only when it is that
// connection: the kernel offers the listener of the local port when the
// connection is gone.
TEST(LookupAnswer, OnlyTheConnectionAskedForIsTaken)
{
    const auto asked = *socketIdOfRow(mibRow().data());
    SocketRecord connection;
    connection.state = 1;  // ESTABLISHED
    std::memcpy(connection.localAddress.data(), asked.localAddress, 16);
    std::memcpy(connection.remoteAddress.data(), asked.remoteAddress, 16);
    connection.localPort = asked.localPort;
    connection.remotePort = asked.remotePort;
    connection.cookie = 42;

    SocketRecord listener = connection;
    listener.state = 10;  // LISTEN, on the same address and port
    listener.remoteAddress = {};
    listener.remotePort = 0;
    SocketRecord listenerOnAny = listener;
    listenerOnAny.localAddress = {};
    SocketRecord otherPeer = connection;
    otherPeer.remotePort = 444;

    EXPECT_TRUE(isTheSocketAskedFor(connection, asked));
    EXPECT_FALSE(isTheSocketAskedFor(listener, asked));
    EXPECT_FALSE(isTheSocketAskedFor(listenerOnAny, asked));
    EXPECT_FALSE(isTheSocketAskedFor(otherPeer, asked));
}

TEST(LookupAnswer, TheRecordOrTheErrorOfOurRequest)
{
    inet_diag_msg msg{};
    msg.idiag_family = AF_INET;
    msg.idiag_state = 1;
    msg.id.idiag_sport = htons(8080);
    msg.id.idiag_cookie[0] = 9;
    msg.id.idiag_cookie[1] = 1;
    const auto record = message(SOCK_DIAG_BY_FAMILY, 5, bytesOf(msg));

    const auto found = lookupAnswer(record, 5);
    ASSERT_TRUE(found);
    ASSERT_TRUE(std::holds_alternative<SocketRecord>(*found));
    EXPECT_EQ(std::get<SocketRecord>(*found).localPort, 8080);
    EXPECT_EQ(std::get<SocketRecord>(*found).cookie, 0x1'0000'0009u);

    const auto errorOf = [](const std::optional<LookupAnswer>& answer) -> std::optional<int> {
        if (!answer || !std::holds_alternative<int>(*answer))
            return std::nullopt;
        return std::get<int>(*answer);
    };
    EXPECT_EQ(errorOf(lookupAnswer(answer(-ENOENT, 5), 5)), ENOENT);
    EXPECT_FALSE(lookupAnswer(record, 6));  // another request's
    EXPECT_FALSE(lookupAnswer({}, 5));
    // A record too short for its fixed part is a malformed answer.
    EXPECT_EQ(errorOf(lookupAnswer(message(SOCK_DIAG_BY_FAMILY, 5, {1, 2, 3, 4}), 5)), EPROTO);
}

TEST(DestroyAnswer, TheErrorOfTheAcknowledgementOfOurRequest)
{
    const struct {
        const char* what;
        std::vector<std::uint8_t> datagram;
        std::optional<int> error;
    } cases[] = {
        {"success", answer(0, 5), 0},
        {"no rights", answer(-EPERM, 5), EPERM},
        {"no such socket", answer(-ENOENT, 5), ENOENT},
        {"cannot destroy", answer(-EOPNOTSUPP, 5), EOPNOTSUPP},
        {"a positive code is no errno", answer(3, 5), EPROTO},
        {"nor is the lowest int", answer(std::numeric_limits<int>::min(), 5), EPROTO},
        {"another request's answer", answer(0, 6), std::nullopt},
        {"ours after another", joined(answer(-EPERM, 4), answer(-ENOENT, 5)), ENOENT},
        {"ours after a message of another type",
         joined(message(NLMSG_NOOP, 5, {1, 2, 3}), answer(0, 5)), 0},
        {"an error message too short for its code", message(NLMSG_ERROR, 5, {0, 0}), std::nullopt},
        {"empty", {}, std::nullopt},
        {"shorter than a header", {1, 2, 3}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(destroyAnswer(c.datagram, 5), c.error) << c.what;

    // A length beyond the datagram ends the reading; nothing after it counts.
    auto truncated = answer(0, 5);
    truncated.resize(truncated.size() - 4);
    EXPECT_EQ(destroyAnswer(truncated, 5), std::nullopt);
    auto shortLength = answer(0, 5);
    shortLength[0] = 8;  // nlmsg_len below the header's own size
    EXPECT_EQ(destroyAnswer(shortLength, 5), std::nullopt);
}

TEST(DestroyAnswer, ErrnoBecomesTheWindowsResultCode)
{
    const struct {
        int error;
        std::uint32_t code;
    } cases[] = {
        {0, NoError},
        {EPERM, ErrorAccessDenied},
        {EACCES, ErrorAccessDenied},
        {ENOENT, ErrorNotFound},
        {EOPNOTSUPP, ErrorNotSupported},
        {EAFNOSUPPORT, ErrorNotSupported},
        {EPROTONOSUPPORT, ErrorNotSupported},
        {ENOBUFS, 8},
        {EMFILE, 8},
        {EAGAIN, 31},  // the kernel never answered
        {EPROTO, 31},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resultCodeOf(c.error), c.code) << c.error;
}
