// SPDX-License-Identifier: MIT
// The byte counts a sock_diag record carries in its tcp_info attribute: taken
// only for connections, only where the attribute holds both fields, never
// read past the record.
#include <gtest/gtest.h>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <vector>

#include "native/linux/sock_diag.h"
#include "native/native_api.h"

using namespace tavrel::native;
using namespace tavrel::native::linuxapi;

namespace {

constexpr std::uint64_t Received = 1'000'000;
constexpr std::uint64_t Sent = 12'345;

constexpr std::uint8_t Established = 1, SynSent = 2, SynRecv = 3, FinWait1 = 4, FinWait2 = 5,
                       TimeWait = 6, CloseWait = 8, LastAck = 9, Listen = 10, Closing = 11,
                       NewSynRecv = 12;

constexpr std::size_t ReceivedEnd = offsetof(tcp_info, tcpi_bytes_received) + 8;
constexpr std::size_t SentEnd = offsetof(tcp_info, tcpi_bytes_sent) + 8;

// One record: the fixed message, then attributes each padded to 4 bytes.
class Record {
public:
    explicit Record(std::uint8_t state)
    {
        inet_diag_msg msg{};
        msg.idiag_family = AF_INET;
        msg.idiag_state = state;
        m_bytes.resize(sizeof(msg));
        std::memcpy(m_bytes.data(), &msg, sizeof(msg));
    }

    // An attribute whose header says `length` bytes of value, `value` of them written.
    Record& attribute(std::uint16_t type, const std::vector<std::uint8_t>& value,
                      std::size_t length)
    {
        const auto total = static_cast<std::uint16_t>(4 + length);
        const std::uint8_t header[4] = {std::uint8_t(total), std::uint8_t(total >> 8),
                                        std::uint8_t(type), std::uint8_t(type >> 8)};
        m_bytes.insert(m_bytes.end(), header, header + 4);
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
        m_bytes.resize((m_bytes.size() + 3) & ~std::size_t{3});
        return *this;
    }
    Record& attribute(std::uint16_t type, const std::vector<std::uint8_t>& value)
    {
        return attribute(type, value, value.size());
    }

    // A tcp_info of `length` bytes with the counts, as far as they fit.
    Record& info(std::size_t length = sizeof(tcp_info))
    {
        std::vector<std::uint8_t> value(std::max(length, sizeof(tcp_info)), 0x5A);
        tcp_info counts{};
        counts.tcpi_bytes_received = Received;
        counts.tcpi_bytes_sent = Sent;
        counts.tcpi_bytes_acked = Sent + 1;  // counts the SYN: never the bytes sent
        std::memcpy(value.data(), &counts, sizeof(counts));
        value.resize(length);
        return attribute(INET_DIAG_INFO, value);
    }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

struct TrafficCase {
    const char* name;
    Record record;
    std::uint32_t status;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

void PrintTo(const TrafficCase& c, std::ostream* out) { *out << c.name; }

class DecodedTraffic : public testing::TestWithParam<TrafficCase> {};

std::vector<std::uint8_t> bytesOf(std::uint32_t value)
{
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &value, 4);
    return b;
}

}  // namespace

TEST_P(DecodedTraffic, StatusAndCounts)
{
    const TrafficCase& c = GetParam();
    const SocketRecord r = decodeRecord(c.record.bytes(), true);
    EXPECT_EQ(r.traffic, c.status);
    EXPECT_EQ(r.bytesReceived, c.received);
    EXPECT_EQ(r.bytesSent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Records, DecodedTraffic,
    testing::Values(
        TrafficCase{"established", Record(Established).info(), RowTrafficCounted, Received, Sent},
        TrafficCase{"synSent", Record(SynSent).info(), RowTrafficCounted, Received, Sent},
        TrafficCase{"synRecv", Record(SynRecv).info(), RowTrafficCounted, Received, Sent},
        TrafficCase{"finWait1", Record(FinWait1).info(), RowTrafficCounted, Received, Sent},
        TrafficCase{"finWait2", Record(FinWait2).info(), RowTrafficCounted, Received, Sent},
        TrafficCase{"closeWait", Record(CloseWait).info(), RowTrafficCounted, Received, Sent},
        TrafficCase{"closing", Record(Closing).info(), RowTrafficCounted, Received, Sent},
        TrafficCase{"lastAck", Record(LastAck).info(), RowTrafficCounted, Received, Sent},
        // Other attributes before it are stepped over.
        TrafficCase{"afterAnotherAttribute",
                    Record(Established).attribute(INET_DIAG_MARK, bytesOf(7)).info(),
                    RowTrafficCounted, Received, Sent},
        // A newer kernel's longer tcp_info still has the fields where they were.
        TrafficCase{"longerInfo", Record(Established).info(sizeof(tcp_info) + 40),
                    RowTrafficCounted, Received, Sent},
        TrafficCase{"infoEndsWithTheSentCount", Record(Established).info(SentEnd),
                    RowTrafficCounted, Received, Sent},
        // An older kernel's: too short to hold the bytes sent, or both.
        TrafficCase{"infoOneByteShort", Record(Established).info(SentEnd - 1), RowTrafficNoData},
        TrafficCase{"infoWithoutEitherCount", Record(Established).info(ReceivedEnd - 1),
                    RowTrafficNoData},
        TrafficCase{"noInfo", Record(Established), RowTrafficNoData},
        TrafficCase{"onlyAnotherAttribute",
                    Record(Established).attribute(INET_DIAG_MARK, bytesOf(7)), RowTrafficNoData},
        // Attribute headers that claim more than the record holds, or less
        // than themselves, end the search without a read past the record.
        TrafficCase{"attributeOverrunsTheRecord",
                    Record(Established).attribute(INET_DIAG_INFO, std::vector<std::uint8_t>(16),
                                                  sizeof(tcp_info)),
                    RowTrafficNoData},
        TrafficCase{"attributeShorterThanItsHeader",
                    Record(Established).attribute(INET_DIAG_MARK, {}, std::size_t(-2)).info(),
                    RowTrafficNoData},
        // No connection: nothing to count, whatever the record carries.
        TrafficCase{"listener", Record(Listen).info(), RowTrafficNotApplicable},
        TrafficCase{"timeWait", Record(TimeWait), RowTrafficNotApplicable},
        TrafficCase{"newSynRecv", Record(NewSynRecv), RowTrafficNotApplicable}),
    [](const testing::TestParamInfo<TrafficCase>& info) { return std::string(info.param.name); });

TEST(DecodedTrafficRequest, ADumpThatDidNotAskSaysNotAskedAndReadsNoAttribute)
{
    Record record(Established);
    record.info();
    std::vector<std::uint8_t> datagram(sizeof(nlmsghdr));
    nlmsghdr header{};
    header.nlmsg_len = std::uint32_t(sizeof(header) + record.bytes().size());
    header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    header.nlmsg_seq = 9;
    std::memcpy(datagram.data(), &header, sizeof(header));
    datagram.insert(datagram.end(), record.bytes().begin(), record.bytes().end());

    for (const bool asked : {false, true}) {
        FamilyRecords records;
        decodeDiagBatch(datagram, 0, {9, SOCK_DIAG_BY_FAMILY, asked}, records);
        ASSERT_EQ(records.v4.size(), 1u);
        EXPECT_EQ(records.v4[0].traffic, asked ? RowTrafficCounted : RowTrafficNotAsked);
        EXPECT_EQ(records.v4[0].bytesReceived, asked ? Received : 0u);
        EXPECT_EQ(records.v4[0].bytesSent, asked ? Sent : 0u);
    }
}
