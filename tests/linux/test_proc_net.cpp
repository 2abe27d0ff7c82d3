// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "native/linux/proc_net.h"
#include "native/native_api.h"

using namespace tavrel::native::linuxapi;

namespace {

using Bytes = std::array<std::uint8_t, 16>;

// The four octets go to the front in network order and aggregate initialisation zeroes the other
// twelve bytes, so an expected IPv4 address compares equal only if the parser leaves the tail of
// the 16-byte field zero.
Bytes v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return {a, b, c, d}; }

// Groups fill the array from the front and groups left out stay zero, so v6({}) is the unspecified
// address. At most eight groups fit; a ninth would write past the sixteen bytes.
Bytes v6(std::initializer_list<std::uint16_t> groups)
{
    Bytes bytes{};
    std::size_t i = 0;
    for (std::uint16_t g : groups) {
        // High byte first, as on the wire: 0xfe80 becomes FE, 80.
        bytes[i++] = static_cast<std::uint8_t>(g >> 8);
        bytes[i++] = static_cast<std::uint8_t>(g);
    }
    return bytes;
}

// Every table begins with a heading line that must yield no record. The UDP and IPv6 cases reuse
// this one, so the tests rely on its place in the text and not on its wording.
const std::string tcpHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n";

// One table line and the record it has to decode to. Ports are expected as plain numbers and the
// state as the raw code of the "st" column.
struct LineCase {
    const char* name;
    bool ipV6;
    std::string line;
    Bytes local;
    std::uint16_t localPort;
    Bytes remote;
    std::uint16_t remotePort;
    std::uint8_t state;
    // 64 bits wide: the last case uses 4294967296, which is 2^32 and would come out as 0 from a
    // 32-bit field.
    std::uint64_t inode;
};

class ProcNetLine : public testing::TestWithParam<LineCase> {};

TEST_P(ProcNetLine, DecodesEndpointsStateAndInode)
{
    const LineCase& c = GetParam();
    SocketRecords records;
    // The cases hold their line without a line break, so it is added here, after the heading.
    parseProcNet(tcpHeading + c.line + "\n", c.ipV6, records);
    // Fatal on purpose: with no record, the access to records[0] below would be out of range.
    ASSERT_EQ(records.size(), 1u);
    const SocketRecord& r = records[0];
    EXPECT_EQ(r.localAddress, c.local);
    EXPECT_EQ(r.localPort, c.localPort);
    EXPECT_EQ(r.remoteAddress, c.remote);
    EXPECT_EQ(r.remotePort, c.remotePort);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.inode, c.inode);
    // The line has no column for an interface, so the index stays 0 even for the link-local fe80
    // address.
    EXPECT_EQ(r.interfaceIndex, 0u);
}

// Addresses are printed as 32-bit words in the byte order of a little-endian host, so each group
// of eight digits reads backwards: 0100007F is 7F 00 00 01, or 127.0.0.1. In IPv6 this holds for
// each of the four words, not for the whole: 000080FE gives fe80:0000 and 563412FE gives
// fe12:3456. Ports are ordinary hex numbers, 1F90 being 8080 and 01BB being 443.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProcNetLine,
    testing::Values(
        LineCase{"TcpListener", false,
                 "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  "
                 "1000        0 12345 1 0000000000000000 100 0 0 10 0",
                 v4(127, 0, 0, 1), 8080, v4(0, 0, 0, 0), 0, 0x0A, 12345},
        LineCase{"TcpEstablished", false,
                 "  12: 0F02000A:C350 2201A8C0:01BB 01 00000000:00000000 02:000AFC3A 00000000  "
                 "1000        0 98765 2 0000000000000000 20 4 28 10 -1",
                 v4(10, 0, 2, 15), 50000, v4(192, 168, 1, 34), 443, 0x01, 98765},
        LineCase{"TimeWaitHasNoInode", false,
                 "   3: 0100007F:9C40 0100007F:1F90 06 00000000:00000000 03:00001770 00000000  "
                 "   0        0 0 3 0000000000000000",
                 v4(127, 0, 0, 1), 40000, v4(127, 0, 0, 1), 8080, 0x06, 0},
        LineCase{"UdpBound", false,
                 "  123: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000  "
                 " 101        0 34567 2 0000000000000000 0",
                 v4(127, 0, 0, 1), 53, v4(0, 0, 0, 0), 0, 0x07, 34567},
        LineCase{"Ipv6Loopback", true,
                 "   0: 00000000000000000000000001000000:0016 "
                 "00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 "
                 "00000000     0        0 23456 1 0000000000000000 100 0 0 10 0",
                 v6({0, 0, 0, 0, 0, 0, 0, 1}), 22, v6({}), 0, 0x0A, 23456},
        LineCase{"Ipv6LinkLocalAndMapped", true,
                 "   1: 000080FE00000000FF005452563412FE:0222 "
                 "0000000000000000FFFF00000100007F:1F90 01 00000000:00000000 00:00000000 "
                 "00000000     0        0 4294967296 1",
                 v6({0xfe80, 0, 0, 0, 0x5254, 0x00ff, 0xfe12, 0x3456}), 546,
                 v6({0, 0, 0, 0, 0, 0xffff, 0x7f00, 0x0001}), 8080, 0x01, 4294967296ull}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The text tables hold no counts: a connection read from them has no data,
// whatever else it is has none to have.
TEST(ProcNet, ConnectionsOfTheTextTablesHaveNoCounts)
{
    SocketRecords records;
    parseProcNet(tcpHeading
                     + "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 "
                       "00000000  1000        0 12345 1\n"
                     + "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 "
                       "00000000  1000        0 12346 1\n"
                     + "   2: 0100007F:9C40 0100007F:1F90 06 00000000:00000000 03:00001770 "
                       "00000000     0        0 0 3\n"
                     + "   3: 0100007F:9C41 0100007F:1F90 08 00000000:00000000 00:00000000 "
                       "00000000  1000        0 12347 1\n",
                 false, records);
    // The status follows from the state already parsed, so this runs after parseProcNet. States 01
    // and 08 (established and close-wait) are connections without data; 0A and 06 (listener and
    // time-wait) are rows to which traffic does not apply.
    markUncounted(records);
    std::vector<std::uint32_t> statuses;
    for (const SocketRecord& r : records)
        statuses.push_back(r.traffic);
    using tavrel::native::RowTrafficNoData;
    using tavrel::native::RowTrafficNotApplicable;
    // The statuses are compared as a list, so the records also have to keep the order of the
    // lines.
    EXPECT_EQ(statuses, (std::vector<std::uint32_t>{RowTrafficNotApplicable, RowTrafficNoData,
                                                    RowTrafficNotApplicable, RowTrafficNoData}));
}

TEST(ProcNet, SkipsMalformedLinesAndKeepsTheRest)
{
    // Inode 7 identifies the surviving record. Several bad lines carry a 7 as well, so it is the
    // record count that shows the bad line was dropped.
    const std::string good =
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0  0 7 1\n";
    // Each entry breaks one thing, and the widths are exact: an address of seven digits or a state
    // of three is refused, not padded or cut.
    const char* bad[] = {
        "   1 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 7 1",  // no slot colon
        "   1: 0100007F1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 7 1",  // no port colon
        "   1: 0100007G:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 7 1",  // not hex
        "   1: 100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 7 1",   // short address
        "   1: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0",      // no inode
        "   1: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 x7 1", // bad inode
        "   1: 0100007F:1F90 00000000:0000 0A0 00000000:00000000 00:00000000 00000000 0 0 7 1", // bad state
        "",
        "   1: 0100007F:1F90 000",  // a read cut short
    };
    for (const char* line : bad) {
        SocketRecords records;
        // The bad line stands before the good one, so the parser has to pick up again at the next
        // line break instead of giving up on the table.
        parseProcNet(tcpHeading + line + "\n" + good, false, records);
        ASSERT_EQ(records.size(), 1u) << line;
        EXPECT_EQ(records[0].inode, 7u);
    }
}

TEST(ProcNet, HeadingOnlyOrEmptyGivesNoRows)
{
    // The empty text has no heading to skip, and in the last text both the heading's place and the
    // line after it are blank.
    for (const std::string& text : {std::string(), tcpHeading, std::string("\n\n")}) {
        SocketRecords records;
        parseProcNet(text, false, records);
        EXPECT_TRUE(records.empty());
    }
}

TEST(ProcNet, AnIpv4LineInAnIpv6TableIsRejected)
{
    SocketRecords records;
    // The flag passed by the caller fixes the address width. With it set, 32 digits are expected
    // and the eight of 0100007F do not fill an address.
    parseProcNet(tcpHeading +
                     "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 "
                     "00000000 0 0 7 1\n",
                 true, records);
    EXPECT_TRUE(records.empty());
}

TEST(ProcNet, MissingFileIsReportedApartFromUnreadable)
{
    SocketRecords records;
    // A tcp6 table that does not exist is normal on a kernel without IPv6, hence a result of its
    // own.
    EXPECT_EQ(readProcNet("/nonexistent-dir/tcp6", true, records), ProcNetRead::Missing);
    // A directory exists but cannot be read as a file, which gives a failure other than absence on
    // any Linux system.
    EXPECT_EQ(readProcNet("/proc/self/fd", false, records), ProcNetRead::Unreadable);
}

}  // namespace

// The four tables are TCP, UDP, TCP6 and UDP6. The other lines must leave no trace: RAW6 has a
// count of 1 here, which would show if it were taken.
TEST(SocketCounts, TakesTheCountsOfTheFourTablesButNotTheirMemory)
{
    const std::string sockstat = "sockets: used 292\n"
                                 "TCP: inuse 5 orphan 1 tw 2 alloc 9 mem 4\n"
                                 "UDP: inuse 3 mem 7\n"
                                 "UDPLITE: inuse 0\n"
                                 "RAW: inuse 0\n"
                                 "FRAG: inuse 0 memory 0\n";
    const std::string sockstat6 =
        "TCP6: inuse 8\nUDP6: inuse 6\nUDPLITE6: inuse 0\nRAW6: inuse 1\n";
    SocketCounts counts;
    // Both texts go into one object, and the second call must keep what the first one stored.
    parseSocketCounts(sockstat, counts);
    parseSocketCounts(sockstat6, counts);
    // In order: TCP inuse 5, orphan 1, tw 2, alloc 9, then inuse of UDP 3, TCP6 8 and UDP6 6.
    EXPECT_EQ(counts, (SocketCounts{5, 1, 2, 9, 3, 8, 6}));

    // Traffic moves only the memory; a socket more moves a count.
    SocketCounts busier;
    parseSocketCounts("TCP: inuse 5 orphan 1 tw 2 alloc 9 mem 400\nUDP: inuse 3 mem 70\n", busier);
    parseSocketCounts(sockstat6, busier);
    EXPECT_EQ(busier, counts);
    SocketCounts more;
    // Differs from the first text in alloc alone, 10 instead of 9.
    parseSocketCounts("TCP: inuse 5 orphan 1 tw 2 alloc 10 mem 4\nUDP: inuse 3 mem 7\n", more);
    parseSocketCounts(sockstat6, more);
    EXPECT_NE(more, counts);

    SocketCounts malformed;
    // A word where a number belongs, a key without a value, a table without pairs, and a name
    // without its colon: none may set a count, not even the valid 3 at the end.
    parseSocketCounts("TCP: inuse x orphan\nUDP:\nTCP6 inuse 3\n", malformed);
    EXPECT_TRUE(malformed.empty());
}
