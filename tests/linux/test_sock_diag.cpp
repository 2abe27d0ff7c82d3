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

// The value decode() passes as the expected sequence and the one a Batch stamps by default, so a
// fixture's messages count as answers unless it calls sequence() with another value.
constexpr std::uint32_t Sequence = 7;  // of the dump request the fixtures answer
constexpr std::uint32_t Kernel = 0;    // the kernel's netlink port

// A dump answer as the kernel writes it: netlink messages, each padded to 4 bytes.
class Batch {
public:
    // What the following messages carry in their headers.
    Batch& sequence(std::uint32_t value)
    {
        // Messages already appended keep the number they were written with, so one batch can mix
        // answers to several requests.
        m_sequence = value;
        return *this;
    }
    // The value replaces all flags instead of adding to them, so a caller that wants NLM_F_MULTI
    // kept has to pass it again.
    Batch& flags(std::uint16_t value)
    {
        m_flags = value;
        return *this;
    }

    // Appends one socket record. Ports are given in host order and stored in network order, as the
    // kernel does. For a family inet_pton does not know, such as AF_UNIX, the conversion fails and
    // both addresses stay zero.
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
        // Attribute bytes past the fixed message keep the 0xAA fill. Read as an attribute header
        // they would claim 0xAAAA (43690) bytes, far more than the record holds.
        std::vector<std::uint8_t> payload(sizeof(msg) + trailingAttributeBytes, 0xAA);
        std::memcpy(payload.data(), &msg, sizeof(msg));
        return message(SOCK_DIAG_BY_FAMILY, payload);
    }

    Batch& done(int result = 0) { return message(NLMSG_DONE, bytesOf(result)); }
    // Code 0 is netlink's acknowledgement; failures are negative errno values.
    Batch& error(int code) { return message(NLMSG_ERROR, bytesOf(code)); }

    // Every other builder ends here. lengthAdjust falsifies only the length written in the header;
    // the payload is appended whole either way, which is how the malformed cases are made.
    Batch& message(std::uint16_t type, const std::vector<std::uint8_t>& payload,
                   std::int64_t lengthAdjust = 0)
    {
        nlmsghdr header{};
        // The sum is signed so that a negative adjustment works. With a 16-byte header, an empty
        // payload and -1 give 15, less than a header; 4 payload bytes and +64 give 84 where only
        // 20 bytes exist.
        header.nlmsg_len = static_cast<std::uint32_t>(
            static_cast<std::int64_t>(sizeof(header) + payload.size()) + lengthAdjust);
        header.nlmsg_type = type;
        header.nlmsg_flags = m_flags;
        header.nlmsg_seq = m_sequence;
        const auto* h = reinterpret_cast<const std::uint8_t*>(&header);
        m_bytes.insert(m_bytes.end(), h, h + sizeof(header));
        m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
        // Rounds the end up to a multiple of 4 with zero bytes, so 87 becomes 88 and 88 stays.
        // nlmsg_len does not count this padding, so a reader must round the length up itself to
        // find the next header.
        m_bytes.resize((m_bytes.size() + 3) & ~std::size_t{3});
        return *this;
    }

    // Mutable so that a test can append raw bytes that form no message.
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

    // The payload of the first message, to be sent again under another type.
    std::vector<std::uint8_t> payloadOfFirst() const
    {
        // Needs at least one message in the batch, written with an unadjusted length, since
        // nlmsg_len decides where the payload ends. Padding is left out.
        nlmsghdr header;
        std::memcpy(&header, m_bytes.data(), sizeof(header));
        return {m_bytes.begin() + sizeof(header), m_bytes.begin() + header.nlmsg_len};
    }

private:
    // The value is followed by room for a zeroed nlmsghdr, because an NLMSG_ERROR payload is an
    // error code and then the header of the request it answers. NLMSG_DONE gets the same tail, of
    // which only the leading int matters.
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

// Decodes as the requester of Sequence. The defaults describe a genuine kernel answer, so a test
// names only the part it wants to be wrong.
DiagStatus decode(std::span<const std::uint8_t> datagram, FamilyRecords& records,
                  std::uint32_t sender = Kernel, std::uint16_t recordType = SOCK_DIAG_BY_FAMILY)
{
    return decodeDiagBatch(datagram, sender, {Sequence, recordType}, records);
}

// An IPv4 address fills the first 4 bytes and leaves 12 zeros. Comparing all 16 therefore also
// catches the 0xdeadbeef words that diag() plants behind IPv4 addresses.
std::array<std::uint8_t, 16> address(int family, const char* text)
{
    std::array<std::uint8_t, 16> bytes{};
    inet_pton(family, text, bytes.data());
    return bytes;
}

TEST(SockDiagDecode, SortsRecordsByFamilyUntilDone)
{
    Batch batch;
    // The record with inode 222 carries 12 attribute bytes, so the one after it is found only by
    // stepping over the full message length, not over a fixed record size.
    batch.diag(AF_INET, 10, "127.0.0.1", 8080, "0.0.0.0", 0, 0, 111)
        .diag(AF_INET6, 1, "fe80::5054:ff:fe12:3456", 22, "fe80::1", 50123, 3, 333)
        .diag(AF_INET, 1, "10.0.2.15", 50000, "192.168.1.34", 443, 2, 222, 12)
        .diag(AF_UNIX, 1, "127.0.0.2", 1, "127.0.0.3", 2, 0, 444)  // not a table's: skipped
        .done()
        .diag(AF_INET, 10, "127.0.0.1", 9, "0.0.0.0", 0, 0, 555);  // past the end: not read
    FamilyRecords records;
    ASSERT_EQ(decode(batch.bytes(), records), DiagStatus::Done);
    // Sizes are asserted, not just expected, because the checks below index into the lists.
    ASSERT_EQ(records.v4.size(), 2u);
    ASSERT_EQ(records.v6.size(), 1u);

    EXPECT_EQ(records.v4[0].state, 10);
    EXPECT_EQ(records.v4[0].localAddress, address(AF_INET, "127.0.0.1"));
    EXPECT_EQ(records.v4[0].localPort, 8080);
    EXPECT_EQ(records.v4[0].remoteAddress, address(AF_INET, "0.0.0.0"));
    EXPECT_EQ(records.v4[0].inode, 111u);

    EXPECT_EQ(records.v4[1].state, 1);
    EXPECT_EQ(records.v4[1].localAddress, address(AF_INET, "10.0.2.15"));
    EXPECT_EQ(records.v4[1].localPort, 50000);
    EXPECT_EQ(records.v4[1].remoteAddress, address(AF_INET, "192.168.1.34"));
    EXPECT_EQ(records.v4[1].remotePort, 443);
    EXPECT_EQ(records.v4[1].interfaceIndex, 2u);
    EXPECT_EQ(records.v4[1].inode, 222u);

    EXPECT_EQ(records.v6[0].localAddress, address(AF_INET6, "fe80::5054:ff:fe12:3456"));
    EXPECT_EQ(records.v6[0].remoteAddress, address(AF_INET6, "fe80::1"));
    EXPECT_EQ(records.v6[0].localPort, 22);
    EXPECT_EQ(records.v6[0].remotePort, 50123);
    EXPECT_EQ(records.v6[0].interfaceIndex, 3u);
    EXPECT_EQ(records.v6[0].inode, 333u);
}

// The dump of TCP sockets of both families answers in messages of its own
// request's type; records of any other type are not the answer.
TEST(SockDiagDecode, TakesRecordsOfTheRequestedTypeOnly)
{
    Batch batch;
    // The second message has the payload of an ordinary record under the older request type, so
    // only the type in its header sets it apart from the first.
    batch.diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1)
        .message(TCPDIAG_GETSOCK,
                 Batch().diag(AF_INET6, 10, "::1", 2, "::", 0, 0, 2).payloadOfFirst())
        .done();
    // The same bytes are decoded twice. Asking for SOCK_DIAG_BY_FAMILY must yield inode 1 alone,
    // and asking for TCPDIAG_GETSOCK inode 2 alone.
    for (const auto& [type, inodes] :
         {std::pair<std::uint16_t, std::vector<std::uint64_t>>{SOCK_DIAG_BY_FAMILY, {1}},
          {TCPDIAG_GETSOCK, {2}}}) {
        FamilyRecords records;
        ASSERT_EQ(decode(batch.bytes(), records, Kernel, type), DiagStatus::Done);
        std::vector<std::uint64_t> found;
        for (const SocketRecords* list : {&records.v4, &records.v6})
            for (const SocketRecord& r : *list)
                found.push_back(r.inode);
        EXPECT_EQ(found, inodes) << type;
    }
}

TEST(SockDiagDecode, ABatchWithoutDoneAsksForMore)
{
    Batch batch;
    batch.diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1)
        .message(NLMSG_NOOP, {});
    FamilyRecords records;
    EXPECT_EQ(decode(batch.bytes(), records), DiagStatus::More);
    EXPECT_EQ(records.v4.size(), 1u);
    // An empty datagram holds no NLMSG_DONE either, so the dump is still open.
    EXPECT_EQ(decode({}, records), DiagStatus::More);
}

TEST(SockDiagDecode, AcknowledgementIsNoFailure)
{
    Batch batch;
    // The zero code must neither fail the batch nor end it: Done can only come from the message
    // after it.
    batch.error(0).done();
    FamilyRecords records;
    EXPECT_EQ(decode(batch.bytes(), records), DiagStatus::Done);
}

struct BadBatch {
    const char* name;
    Batch batch;
};

TEST(SockDiagDecode, FailuresAndMalformedBatches)
{
    std::vector<BadBatch> cases;
    cases.push_back({"KernelError", Batch().error(-EINVAL)});
    // The end message carries a result of its own, so a dump that reaches NLMSG_DONE can still
    // have failed.
    cases.push_back({"DoneWithError", Batch().done(-EINTR)});
    cases.push_back({"LengthPastTheEnd", Batch().message(NLMSG_NOOP, {1, 2, 3, 4}, 64)});
    cases.push_back({"LengthBelowHeader", Batch().message(NLMSG_NOOP, {}, -1)});
    // The payload is one byte short of inet_diag_msg. Padding puts a zero byte in that place, so
    // the buffer is long enough and only nlmsg_len shows that the record is cut.
    cases.push_back({"RecordTooShort",
                     Batch().message(SOCK_DIAG_BY_FAMILY,
                                     std::vector<std::uint8_t>(sizeof(inet_diag_msg) - 1))});
    for (BadBatch& c : cases) {
        FamilyRecords records;
        EXPECT_EQ(decode(c.batch.bytes(), records), DiagStatus::Failed) << c.name;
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
    // The first record comes before the flagged message and is valid by itself, yet no inode is
    // expected: an interruption also discards what the batch had already given.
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
    // The foreign NLMSG_DONE must be skipped along with its record. If it ended the batch, the
    // status would be Done and inode 2 would be lost.
    cases.push_back({"ForeignSequence",
                     Batch()
                         .sequence(Sequence + 1)
                         .diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1)
                         .done()
                         .sequence(Sequence)
                         .diag(AF_INET, 10, "127.0.0.1", 2, "0.0.0.0", 0, 0, 2),
                     Kernel, DiagStatus::More, {2}});
    // The sender is judged for the whole datagram, so even its NLMSG_DONE does not count and the
    // answer is still awaited.
    cases.push_back({"ForeignSender",
                     Batch().diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1).done(), 4242,
                     DiagStatus::More, {}});
    for (Case& c : cases) {
        FamilyRecords records;
        EXPECT_EQ(decode(c.batch.bytes(), records, c.sender), c.status) << c.name;
        EXPECT_TRUE(records.v6.empty()) << c.name;
        std::vector<std::uint32_t> inodes;
        for (const SocketRecord& r : records.v4)
            inodes.push_back(static_cast<std::uint32_t>(r.inode));
        EXPECT_EQ(inodes, c.inodes) << c.name;
    }
}

TEST(SockDiagDecode, ATrailingPartialHeaderIsIgnored)
{
    Batch batch;
    batch.diag(AF_INET, 10, "127.0.0.1", 1, "0.0.0.0", 0, 0, 1);
    // Three bytes cannot hold a header. Unlike a whole header with a wrong length, such a rest is
    // no failure, and the record before it stays.
    batch.bytes().insert(batch.bytes().end(), {1, 2, 3});
    FamilyRecords records;
    EXPECT_EQ(decode(batch.bytes(), records), DiagStatus::More);
    EXPECT_EQ(records.v4.size(), 1u);
}

}  // namespace

TEST(RepeatedSockets, EachSocketIsKeptOnceWhereItWasFirstListed)
{
    const auto record = [](std::uint64_t inode, std::uint16_t localPort, std::uint16_t remotePort,
                           std::uint8_t state) {
        SocketRecord r;
        r.localAddress[0] = 127;
        r.localAddress[3] = 1;
        r.remoteAddress = r.localAddress;
        r.localPort = localPort;
        r.remotePort = remotePort;
        r.state = state;
        r.inode = inode;
        return r;
    };
    SocketRecords records = {
        record(11, 80, 0, 10),      // a listener
        record(12, 80, 5000, 3),    // a connection still in SYN_RECV…
        record(0, 81, 6000, 6),     // TIME_WAIT: no inode
        record(12, 80, 5000, 1),    // …met again in its new bucket, now established
        record(0, 81, 6000, 6),     // the same TIME_WAIT socket again
        record(0, 81, 6001, 6),     // another TIME_WAIT socket
        record(13, 80, 5000, 1),    // another socket with the same endpoints (a new connection)
    };
    // Works in place and keeps the order. A non-zero inode identifies a socket whatever its state;
    // sockets with inode 0 are told apart by their endpoints.
    dropRepeatedSockets(records);
    std::vector<std::pair<std::uint64_t, std::uint16_t>> kept;
    for (const SocketRecord& r : records)
        kept.emplace_back(r.inode, r.remotePort);
    // Seven records become five: the second listing of inode 12 and the second TIME_WAIT to port
    // 6000 go. Inode 13 stays although its endpoints equal those of inode 12.
    EXPECT_EQ(kept, (std::vector<std::pair<std::uint64_t, std::uint16_t>>{
                        {11, 0}, {12, 5000}, {0, 6000}, {0, 6001}, {13, 5000}}));
    EXPECT_EQ(records[1].state, 3) << "the first listing is kept";
}
