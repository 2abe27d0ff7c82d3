// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "native/linux/sock_diag.h"

using namespace tavrel::native::linuxapi;

namespace {

constexpr std::uint32_t Sequence = 7;  // of the dump request the fixtures answer
constexpr std::uint32_t Kernel = 0;    // the kernel's netlink port

// A dump answer as the kernel writes it: netlink messages, each padded to 4 bytes.
class Batch {
public:
    // What the following messages carry in their headers.
    Batch& sequence(std::uint32_t value)
    {
        m_sequence = value;
        return *this;
    }
    Batch& flags(std::uint16_t value)
    {
        m_flags = value;
        return *this;
    }

    Batch& diag(std::uint8_t family, std::uint8_t state, const char* local, std::uint16_t localPort,
                const char* remote, std::uint16_t remotePort, std::uint32_t ifindex,
                std::uint32_t inode, std::size_t trailingAttributeBytes = 0)
    {
        inet_diag_msg msg{};
        msg.idiag_family = family;
        msg.idiag_state = state;
        msg.id.idiag_sport = htons(localPort);
        msg.id.idiag_dport = htons(remotePort);
        inet_pton(family, local, msg.id.idiag_src);
        inet_pton(family, remote, msg.id.idiag_dst);
        if (family == AF_INET) {
            // Whatever lies past an IPv4 address must not leak into the record.
            msg.id.idiag_src[3] = 0xdeadbeef;
            msg.id.idiag_dst[2] = 0xdeadbeef;
        }
        msg.id.idiag_if = ifindex;
        msg.idiag_inode = inode;
        std::vector<std::uint8_t> payload(sizeof(msg) + trailingAttributeBytes, 0xAA);
        std::memcpy(payload.data(), &msg, sizeof(msg));
        return message(SOCK_DIAG_BY_FAMILY, payload);
    }

    Batch& done(int result = 0) { return message(NLMSG_DONE, bytesOf(result)); }
    Batch& error(int code) { return message(NLMSG_ERROR, bytesOf(code)); }

    Batch& message(std::uint16_t type, const std::vector<std::uint8_t>& payload,
                   std::int64_t lengthAdjust = 0)
    {
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(
            static_cast<std::int64_t>(sizeof(header) + payload.size()) + lengthAdjust);
        header.nlmsg_type = type;
        header.nlmsg_flags = m_flags;
        header.nlmsg_seq = m_sequence;
        const auto* h = reinterpret_cast<const std::uint8_t*>(&header);
        m_bytes.insert(m_bytes.end(), h, h + sizeof(header));
        m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
        m_bytes.resize((m_bytes.size() + 3) & ~std::size_t{3});
        return *this;
    }

    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    static std::vector<std::uint8_t> bytesOf(int value)
    {
        std::vector<std::uint8_t> b(sizeof(value) + sizeof(nlmsghdr));
        std::memcpy(b.data(), &value, sizeof(value));
        return b;
    }

    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_sequence = Sequence;
    std::uint16_t m_flags = NLM_F_MULTI;
};

DiagStatus decode(std::span<const std::uint8_t> datagram, std::uint8_t family,
                  SocketRecords& records, std::uint32_t sender = Kernel)
{
    return decodeDiagBatch(datagram, sender, {family, Sequence}, records);
}

std::array<std::uint8_t, 16> address(int family, const char* text)
{
    std::array<std::uint8_t, 16> bytes{};
    inet_pton(family, text, bytes.data());
    return bytes;
}

TEST(SockDiagDecode, DecodesRecordsOfTheRequestedFamilyUntilDone)
{
    Batch batch;
    batch.diag(AF_INET, 10, "127.0.0.1", 8080, "0.0.0.0", 0, 0, 111)
        .diag(AF_INET, 1, "10.0.2.15", 50000, "192.168.1.34", 443, 2, 222, 12)
        .diag(AF_INET6, 1, "::1", 1, "::1", 2, 0, 333)  // not ours: skipped
        .done();
    SocketRecords records;
    ASSERT_EQ(decode(batch.bytes(), AF_INET, records), DiagStatus::Done);
    ASSERT_EQ(records.size(), 2u);

    EXPECT_EQ(records[0].state, 10);
    EXPECT_EQ(records[0].localAddress, address(AF_INET, "127.0.0.1"));
    EXPECT_EQ(records[0].localPort, 8080);
    EXPECT_EQ(records[0].remoteAddress, address(AF_INET, "0.0.0.0"));
    EXPECT_EQ(records[0].inode, 111u);

    EXPECT_EQ(records[1].state, 1);
    EXPECT_EQ(records[1].localAddress, address(AF_INET, "10.0.2.15"));
    EXPECT_EQ(records[1].localPort, 50000);
    EXPECT_EQ(records[1].remoteAddress, address(AF_INET, "192.168.1.34"));
    EXPECT_EQ(records[1].remotePort, 443);
    EXPECT_EQ(records[1].interfaceIndex, 2u);
    EXPECT_EQ(records[1].inode, 222u);
}

TEST(SockDiagDecode, KeepsIpv6AddressesAndInterface)
{
    Batch batch;
    batch.diag(AF_INET6, 1, "fe80::5054:ff:fe12:3456", 22, "fe80::1", 50123, 3, 444);
    SocketRecords records;
    ASSERT_EQ(decode(batch.bytes(), AF_INET6, records), DiagStatus::More);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].localAddress, address(AF_INET6, "fe80::5054:ff:fe12:3456"));
    EXPECT_EQ(records[0].remoteAddress, address(AF_INET6, "fe80::1"));
    EXPECT_EQ(records[0].localPort, 22);
    EXPECT_EQ(records[0].remotePort, 50123);
    EXPECT_EQ(records[0].interfaceIndex, 3u);
}

TEST(SockDiagDecode, ABatchWithoutDoneAsksForMore)
{
    Batch batch;
    batch.diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1)
        .message(NLMSG_NOOP, {});
    SocketRecords records;
    EXPECT_EQ(decode(batch.bytes(), AF_INET, records), DiagStatus::More);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(decode({}, AF_INET, records), DiagStatus::More);
}

TEST(SockDiagDecode, AcknowledgementIsNoFailure)
{
    Batch batch;
    batch.error(0).done();
    SocketRecords records;
    EXPECT_EQ(decode(batch.bytes(), AF_INET, records), DiagStatus::Done);
}

struct BadBatch {
    const char* name;
    Batch batch;
};

TEST(SockDiagDecode, FailuresAndMalformedBatches)
{
    std::vector<BadBatch> cases;
    cases.push_back({"KernelError", Batch().error(-EINVAL)});
    cases.push_back({"DoneWithError", Batch().done(-EINTR)});
    cases.push_back({"LengthPastTheEnd", Batch().message(NLMSG_NOOP, {1, 2, 3, 4}, 64)});
    cases.push_back({"LengthBelowHeader", Batch().message(NLMSG_NOOP, {}, -1)});
    cases.push_back({"RecordTooShort",
                     Batch().message(SOCK_DIAG_BY_FAMILY,
                                     std::vector<std::uint8_t>(sizeof(inet_diag_msg) - 1))});
    for (BadBatch& c : cases) {
        SocketRecords records;
        EXPECT_EQ(decode(c.batch.bytes(), AF_INET, records), DiagStatus::Failed) << c.name;
    }
}

// Under churn a dump may be interrupted, and any process may send to our port:
// such answers are redone or refused, never merged.
TEST(SockDiagDecode, AnswersThatAreNotWholeOrNotOursAreNotMerged)
{
    struct Case {
        const char* name;
        Batch batch;
        std::uint32_t sender;
        DiagStatus status;
        std::vector<std::uint32_t> inodes;  // of the records taken
    };
    std::vector<Case> cases;
    cases.push_back({"InterruptedMidBatch",
                     Batch()
                         .diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1)
                         .flags(NLM_F_MULTI | NLM_F_DUMP_INTR)
                         .diag(AF_INET, 10, "127.0.0.1", 2, "0.0.0.0", 0, 0, 2)
                         .done(),
                     Kernel, DiagStatus::Interrupted, {}});
    cases.push_back({"InterruptedDone",
                     Batch().flags(NLM_F_MULTI | NLM_F_DUMP_INTR).done(), Kernel,
                     DiagStatus::Interrupted, {}});
    cases.push_back({"ForeignSequence",
                     Batch()
                         .sequence(Sequence + 1)
                         .diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1)
                         .done()
                         .sequence(Sequence)
                         .diag(AF_INET, 10, "127.0.0.1", 2, "0.0.0.0", 0, 0, 2),
                     Kernel, DiagStatus::More, {2}});
    cases.push_back({"ForeignSender",
                     Batch().diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1).done(), 4242,
                     DiagStatus::More, {}});
    for (Case& c : cases) {
        SocketRecords records;
        EXPECT_EQ(decode(c.batch.bytes(), AF_INET, records, c.sender), c.status) << c.name;
        std::vector<std::uint32_t> inodes;
        for (const SocketRecord& r : records)
            inodes.push_back(static_cast<std::uint32_t>(r.inode));
        EXPECT_EQ(inodes, c.inodes) << c.name;
    }
}

TEST(SockDiagDecode, ATrailingPartialHeaderIsIgnored)
{
    Batch batch;
    batch.diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1);
    batch.bytes().insert(batch.bytes().end(), {1, 2, 3});
    SocketRecords records;
    EXPECT_EQ(decode(batch.bytes(), AF_INET, records), DiagStatus::More);
    EXPECT_EQ(records.size(), 1u);
}

}  // namespace
