// SPDX-License-Identifier: MIT
// SetTcpEntry on Linux without the kernel: the SOCK_DESTROY request a row
// becomes, how the kernel's answer is read, and the result codes.
#include <gtest/gtest.h>

#include <linux/sock_diag.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <limits>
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
    const auto request = destroyRequestFor(row.data(), 77);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header.nlmsg_len, sizeof(DestroyRequest));
    EXPECT_EQ(request->header.nlmsg_type, SOCK_DESTROY);
    EXPECT_EQ(request->header.nlmsg_flags, NLM_F_REQUEST | NLM_F_ACK);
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

TEST(DestroyRequest, OnlyTheDeleteStateIsAcceptedAndTheRestIsAnInvalidParameter)
{
    EXPECT_FALSE(destroyRequestFor(nullptr, 1));
    EXPECT_EQ(SetTcpEntry(nullptr), ErrorInvalidParameter);
    for (const std::uint8_t state : {0, 1, 2, 5, 11, 13, 255}) {
        auto row = mibRow(state);
        EXPECT_FALSE(destroyRequestFor(row.data(), 1)) << int(state);
        EXPECT_EQ(SetTcpEntry(row.data()), ErrorInvalidParameter) << int(state);
    }
    // The whole state word counts, not its low byte.
    auto row = mibRow();
    row[1] = 1;
    EXPECT_FALSE(destroyRequestFor(row.data(), 1));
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
