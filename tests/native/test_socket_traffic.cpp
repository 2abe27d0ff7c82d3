// SPDX-License-Identifier: MIT
// The byte counts of TCP connections: from Windows' per-connection extended
// statistics through fake bindings, and how a table read hands counts, or
// their absence, to every row.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "native/connection_stats_layout.h"
#include "native/socket_tables_layout.h"
#include "native/socket_tables_p.h"
#include "native/socket_traffic_p.h"

using namespace tavrel::native;
using Bytes = std::vector<std::uint8_t>;

namespace {

// TCP states by the numbers Windows' MIB_TCP_STATE gives them. The tests expect Listen and
// TimeWait rows to carry no counts, while SynSent, Established and LastAck rows are treated as
// connections.
constexpr std::uint32_t Listen = 2, SynSent = 3, Established = 5, LastAck = 10, TimeWait = 11;

// Stores the value low byte first, the order Windows records have in memory: 0x01020304 becomes 04
// 03 02 01. Writing single bytes also avoids any alignment demand on `at`.
void putU32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

// The low half goes first, so the eight bytes together are one little-endian number.
void putU64(std::uint8_t* at, std::uint64_t value)
{
    // The cast drops the upper 32 bits, which the next call stores.
    putU32(at, std::uint32_t(value));
    putU32(at + 4, std::uint32_t(value >> 32));
}

// Ports in the rows are in network order, high byte first: 0x13 0x88 reads as 5000.
std::uint16_t portAt(const std::uint8_t* at) { return std::uint16_t(at[0] << 8 | at[1]); }

struct TableRow {
    std::uint32_t state;
    std::uint16_t localPort;
    // FakeStats::find accepts only rows with this remote port, so a row that must be found keeps
    // the default; listeners pass 0.
    std::uint16_t remotePort = 443;
};

// A TCP table of `family` (the owner-pid layout) with these rows; the local
// address ends in the port's low byte, so a row made from it can be checked.
Bytes tcpTable(std::uint32_t family, const std::vector<TableRow>& rows)
{
    // Any family other than AfInet6 gets the IPv4 layout.
    const mib::RowLayout& layout = family == AfInet6 ? mib::TcpV6Row : mib::TcpV4Row;
    // Starting from zeros leaves every field not written below, such as the rest of the addresses,
    // at 0.
    Bytes bytes(mib::HeaderSize + rows.size() * layout.stride, 0);
    // The header holds the row count, which a test can make disagree with the bytes present by
    // shortening the result.
    putU32(bytes.data(), std::uint32_t(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::uint8_t* row = bytes.data() + mib::HeaderSize + i * layout.stride;
        putU32(row + layout.state, rows[i].state);
        // For port 5000 (0x1388) the last address byte becomes 0x88. FakeStats::find compares it
        // with the port, so a row converted with a misplaced address is refused.
        row[layout.localAddress + layout.addressSize() - 1] = std::uint8_t(rows[i].localPort);
        // High byte first, the order portAt reads back.
        row[layout.localPort] = std::uint8_t(rows[i].localPort >> 8);
        row[layout.localPort + 1] = std::uint8_t(rows[i].localPort);
        row[layout.remotePort] = std::uint8_t(rows[i].remotePort >> 8);
        row[layout.remotePort + 1] = std::uint8_t(rows[i].remotePort);
        putU32(row + layout.owningPid, 4242);
    }
    return bytes;
}

// One connection as the fake statistics know it.
struct Connection {
    bool collecting = false;
    // A value other than NoError is returned by every Get for this connection, before and after a
    // Set.
    std::uint32_t getResult = NoError;
    // A value other than NoError makes Set fail and leaves `collecting` as it was.
    std::uint32_t setResult = NoError;
    bool setTurnsOn = true;  // a successful Set that leaves collection off when false
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// The statistics functions of a fake system, knowing connections by the local
// port their row names. A row that is not a MIB_TCPROW / MIB_TCP6ROW of a
// known connection, or a call with other record sizes, is refused.
class FakeStats {
public:
    // Keyed by local port alone, so the same entry answers for an IPv4 and an IPv6 row.
    std::map<std::uint16_t, Connection> connections;
    int gets = 0;
    int sets = 0;

    // The lambdas capture `this`, so the fake must outlive the returned functions and stay where
    // it is. Passing false leaves both families' entries empty, as on a system that lacks that
    // export.
    EstatsFunctions functions(bool withGet = true, bool withSet = true)
    {
        EstatsFunctions f;
        if (withGet) {
            f.getV4 = [this](auto... a) { return get(false, a...); };
            f.getV6 = [this](auto... a) { return get(true, a...); };
        }
        if (withSet) {
            f.setV4 = [this](auto... a) { return set(false, a...); };
            f.setV6 = [this](auto... a) { return set(true, a...); };
        }
        return f;
    }

private:
    // Takes the row apart at the fixed offsets of the two Windows records rather than through the
    // layouts tcpTable uses, so an owner-pid row passed on unconverted does not pass by agreeing
    // with itself. Returns null when the port is unknown, the remote port is not 443 or the
    // address does not end in the port's low byte.
    Connection* find(bool v6, const std::uint8_t* row)
    {
        // MIB_TCP6ROW: state, local address, scope, port, remote address,
        // scope, port; MIB_TCPROW: state, local address, port, remote address, port.
        const std::uint16_t local = portAt(row + (v6 ? 24 : 8));
        const std::uint16_t remote = portAt(row + (v6 ? 48 : 16));
        // The last byte of the local address, which starts after the 4-byte state: 4 + 16 - 1 = 19
        // for IPv6, 4 + 4 - 1 = 7 for IPv4.
        const std::uint8_t addressEnd = row[v6 ? 19 : 7];
        const auto found = connections.find(local);
        if (found == connections.end() || remote != 443 || addressEnd != std::uint8_t(local))
            return nullptr;
        return &found->second;
    }

    // Answers a read in a fixed order: argument check, lookup, the connection's prepared failure,
    // then data. The static part `ros` must be absent, while `rw` (is collection on) and `rod`
    // (the counters) are both required.
    std::uint32_t get(bool v6, void* row, std::int32_t type, std::uint8_t* rw,
                      std::uint32_t rwVersion, std::uint32_t rwSize, std::uint8_t* ros,
                      std::uint32_t, std::uint32_t rosSize, std::uint8_t* rod,
                      std::uint32_t rodVersion, std::uint32_t rodSize)
    {
        // Counted before the checks, so refused calls show up in `gets` too.
        ++gets;
        if (type != 1 || !rw || rwVersion != 0 || rwSize != 1 || ros || rosSize != 0 || !rod
            || rodVersion != 0 || rodSize != 96)
            return ErrorInvalidParameter;
        Connection* c = find(v6, static_cast<std::uint8_t*>(row));
        if (!c)
            return ErrorNotFound;
        if (c->getResult != NoError)
            return c->getResult;
        // Reports whether collection is on. When it is off the read still succeeds with all
        // counters zero, so a caller must look at this byte to tell "no data" from "no bytes".
        rw[0] = c->collecting ? 1 : 0;
        std::memset(rod, 0, rodSize);
        // The neighbouring counters are deliberately a little off, so reading the wrong field
        // shows. With received 1'000'000 and sent 12'345, offset 16 holds 1'000'007 and offset 72
        // holds 12'346; the expected figures come from offsets 88 and 0.
        if (c->collecting) {
            putU64(rod + 0, c->sent);             // DataBytesOut
            putU64(rod + 16, c->received + 7);    // DataBytesIn: retransmissions too
            putU64(rod + 72, c->sent + 1);        // ThruBytesAcked
            putU64(rod + 88, c->received);        // ThruBytesReceived
        }
        return NoError;
    }

    // Accepts only a request to turn collection on: `rw[0]` must be 1, so an attempt to switch it
    // off is an invalid parameter.
    std::uint32_t set(bool v6, void* row, std::int32_t type, std::uint8_t* rw,
                      std::uint32_t rwVersion, std::uint32_t rwSize, std::uint32_t offset)
    {
        // Refused calls count as well, which lets the tests see how often enabling was tried.
        ++sets;
        if (type != 1 || !rw || rw[0] != 1 || rwVersion != 0 || rwSize != 1 || offset != 0)
            return ErrorInvalidParameter;
        Connection* c = find(v6, static_cast<std::uint8_t*>(row));
        if (!c)
            return ErrorNotFound;
        if (c->setResult != NoError)
            return c->setResult;
        // With setTurnsOn false the call reports success but collection stays off, so only another
        // Get reveals it.
        c->collecting = c->setTurnsOn;
        return NoError;
    }
};

RowTraffic counted(std::uint64_t received, std::uint64_t sent)
{
    return {TrafficStatus::counted, received, sent};
}

struct StatsCase {
    const char* name;
    Connection connection;
    bool withGet = true;
    bool withSet = true;
    RowTraffic expected;
    int sets;  // Set calls made for the one connection
};

// GoogleTest finds this overload through the type's namespace and prints the case name in place of
// the object's raw bytes.
void PrintTo(const StatsCase& c, std::ostream* out) { *out << c.name; }

class ExtendedStats : public testing::TestWithParam<StatsCase> {};

}  // namespace

// Runs each case for both families, because the rows and the functions called differ between them.
// The neighbours on either side must stay notApplicable whatever happens to the connection between
// them.
TEST_P(ExtendedStats, OneConnectionBesideAListenerAndATimeWait)
{
    const StatsCase& c = GetParam();
    for (const std::uint32_t family : {AfInet, AfInet6}) {
        // A new fake for each family, since a Set changes `collecting` and the call count would
        // otherwise carry over.
        FakeStats fake;
        fake.connections[5000] = c.connection;
        fake.connections[80] = Connection{.collecting = true, .received = 1, .sent = 1};
        // The TimeWait row has a matching, collecting entry, so asking for it would yield 1 and 1;
        // the expected notApplicable therefore has to come from the row's state.
        fake.connections[6000] = Connection{.collecting = true, .received = 1, .sent = 1};
        const Bytes table = tcpTable(family, {{Listen, 80, 0}, {Established, 5000}, {TimeWait, 6000}});

        const auto traffic = estatsTraffic(fake.functions(c.withGet, c.withSet), family, table);
        ASSERT_EQ(traffic.size(), 3u);
        EXPECT_EQ(traffic[0], RowTraffic{TrafficStatus::notApplicable});
        EXPECT_EQ(traffic[1], c.expected) << "family " << family;
        EXPECT_EQ(traffic[2], RowTraffic{TrafficStatus::notApplicable});
        EXPECT_EQ(fake.sets, c.sets) << "family " << family;
    }
}

// In "enabledHere" collection starts off, so the 70 and 80 can only come from a Get made after the
// one Set. A Get answering ErrorNotFound ends the attempt without a Set, while any other Get
// failure, as in "readFailsOtherwise", still leads to one. A denied Set gives needsElevation; one
// whose connection has gone gives noData. Collection that stays off gives noData, not zero counts.
// A missing Set does not matter to a connection already collecting. The lambda names each test
// after its case, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtendedStats,
    testing::Values(
        StatsCase{"alreadyCollecting", {.collecting = true, .received = 1'000'000, .sent = 12'345},
                  true, true, counted(1'000'000, 12'345), 0},
        StatsCase{"enabledHere", {.received = 70, .sent = 80}, true, true, counted(70, 80), 1},
        StatsCase{"enablingDenied", {.setResult = ErrorAccessDenied}, true, true,
                  {TrafficStatus::needsElevation}, 1},
        StatsCase{"collectionFoundOffAfterSet", {.setTurnsOn = false}, true, true,
                  {TrafficStatus::noData}, 1},
        StatsCase{"goneBeforeTheRead", {.getResult = ErrorNotFound}, true, true,
                  {TrafficStatus::noData}, 0},
        StatsCase{"goneBeforeTheSet", {.setResult = ErrorNotFound}, true, true,
                  {TrafficStatus::noData}, 1},
        StatsCase{"readFailsOtherwise", {.getResult = ErrorInvalidParameter}, true, true,
                  {TrafficStatus::noData}, 1},
        StatsCase{"functionsMissing", {.collecting = true, .received = 1, .sent = 2}, false, false,
                  {TrafficStatus::noData}, 0},
        StatsCase{"setMissingCollectionOff", {}, true, false, {TrafficStatus::noData}, 0},
        StatsCase{"setMissingCollectionOn", {.collecting = true, .received = 3, .sent = 4}, true,
                  false, counted(3, 4), 0}),
    [](const testing::TestParamInfo<StatsCase>& info) { return std::string(info.param.name); });

// Once the system refused to enable collection, it is not asked again for the
// rest of the table: every other connection not yet collecting needs elevation
// too, and one that collects is still counted.
TEST(ExtendedStatsTable, ARefusalIsNotRepeatedForTheRestOfTheTable)
{
    FakeStats fake;
    for (const std::uint16_t port : {5001, 5002, 5003})
        fake.connections[port] = Connection{.setResult = ErrorAccessDenied};
    fake.connections[5004] = Connection{.collecting = true, .received = 9, .sent = 8};
    // The refusal comes at the first row and the collecting connection last, so the counts for
    // 5004 prove that reading goes on after it. SynSent and LastAck show that connections need not
    // be established to be asked about.
    const Bytes table = tcpTable(
        AfInet, {{Established, 5001}, {SynSent, 5002}, {LastAck, 5003}, {Established, 5004}});

    const auto traffic = estatsTraffic(fake.functions(), AfInet, table);
    const RowTraffic denied{TrafficStatus::needsElevation};
    EXPECT_EQ(traffic, (std::vector<RowTraffic>{denied, denied, denied, counted(9, 8)}));
    // Three connections would each refuse; only the first is asked.
    EXPECT_EQ(fake.sets, 1);
}

// The result's length follows the bytes present, not the count in the header.
TEST(ExtendedStatsTable, ATableShorterThanItsCountGivesItsWholeRowsOnly)
{
    FakeStats fake;
    fake.connections[5000] = Connection{.collecting = true, .received = 1, .sent = 2};
    Bytes table = tcpTable(AfInet6, {{Established, 5000}, {Established, 5000}});
    // The header still says 2, but the second row now lacks its last byte, so one entry is
    // expected.
    table.resize(table.size() - 1);
    EXPECT_EQ(estatsTraffic(fake.functions(), AfInet6, table),
              (std::vector<RowTraffic>{counted(1, 2)}));
    // Two bytes cannot hold even the 32-bit row count, and the result is empty.
    EXPECT_TRUE(estatsTraffic(fake.functions(), AfInet6, Bytes{1, 0}).empty());
}

// ---------------------------------------------------------- a whole table read

namespace {

// TCP tables of one listener (port 80) and one connection (port 5000) a
// family, UDP tables of one socket (port 53) a family.
TableFunction fixedTables(bool tcp)
{
    // Follows the calling convention of GetExtendedTcpTable and GetExtendedUdpTable: a null or too
    // small buffer gets the needed size and ErrorInsufficientBuffer, and the caller tries again
    // with that much room.
    return [tcp](void* out, std::uint32_t* size, std::int32_t, std::uint32_t family, std::int32_t,
                 std::uint32_t) -> std::uint32_t {
        Bytes bytes;
        if (tcp) {
            bytes = tcpTable(family, {{Listen, 80, 0}, {Established, 5000}});
        } else {
            const mib::RowLayout& layout = family == AfInet6 ? mib::UdpV6Row : mib::UdpV4Row;
            bytes.assign(mib::HeaderSize + layout.stride, 0);
            putU32(bytes.data(), 1);
            // Port 53 fits the low byte; the high byte before it stays 0.
            bytes[mib::HeaderSize + layout.localPort + 1] = 53;
        }
        if (!out || *size < bytes.size()) {
            *size = std::uint32_t(bytes.size());
            return ErrorInsufficientBuffer;
        }
        std::memcpy(out, bytes.data(), bytes.size());
        *size = std::uint32_t(bytes.size());
        return NoError;
    };
}

// Our Linux export's answer: `rows` entries, the listener's first.
TrafficFunction layerCounts(std::uint32_t rows, int* calls)
{
    // The same two-step convention as the tables, but `count` is in entries, not bytes. Counts are
    // derived from the family so that mixed-up families show: AfInet, which is 2, gives 200
    // received and 20 sent.
    return [rows, calls](std::uint32_t family, TcpRowTraffic* out, std::uint32_t* count) {
        // A call that only learns the size counts too.
        ++*calls;
        if (!out || *count < rows) {
            *count = rows;
            return ErrorInsufficientBuffer;
        }
        for (std::uint32_t i = 0; i < rows; ++i)
            out[i] = i == 0 ? TcpRowTraffic{RowTrafficNotApplicable, 0, 0, 0}
                            : TcpRowTraffic{RowTrafficCounted, 0, family * 100u, family * 10u};
        *count = rows;
        return NoError;
    };
}

// An omitted argument leaves that source empty, which is how the tests stand for a system without
// it.
TrafficSource sourceOf(bool asked, TrafficFunction counts = {}, EstatsFunctions stats = {})
{
    TrafficSource source;
    source.asked = asked;
    source.tableTraffic = std::move(counts);
    source.estats = std::move(stats);
    return source;
}

// The part of a RawSocketRow these tests compare; the defaulted equality lets whole vectors be
// checked at once, order included.
struct Seen {
    TrafficStatus status;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    bool operator==(const Seen&) const = default;
};

// Keeps the order of the read: listener and connection of AfInet, the same of AfInet6, then the
// two UDP rows.
std::vector<Seen> seen(const SocketTables& tables)
{
    std::vector<Seen> rows;
    for (const RawSocketRow& r : tables.rows)
        rows.push_back({r.traffic, r.bytesReceived, r.bytesSent});
    return rows;
}

constexpr auto NotAsked = TrafficStatus::notAsked;
constexpr auto NotApplicable = TrafficStatus::notApplicable;
constexpr auto NoData = TrafficStatus::noData;
constexpr auto Counted = TrafficStatus::counted;

}  // namespace

TEST(TableReadTraffic, NotAskedRowsSayNotAskedAndNoSourceIsCalled)
{
    int calls = 0;
    FakeStats fake;
    fake.connections[5000] = Connection{.collecting = true, .received = 1, .sent = 1};
    TrafficSource source = sourceOf(false, layerCounts(2, &calls));
    const SocketTables tables =
        readSocketTables(fixedTables(true), fixedTables(false), systemHeap(), {}, source);
    // Six rows: two TCP and one UDP for each of two families.
    EXPECT_EQ(seen(tables), std::vector<Seen>(6, Seen{NotAsked}));
    EXPECT_EQ(calls, 0);

    // With the first source removed, the statistics are the only one left, so zero Gets shows that
    // `asked` holds them back as well.
    source.tableTraffic = {};
    source.estats = fake.functions();
    readSocketTables(fixedTables(true), fixedTables(false), systemHeap(), {}, source);
    EXPECT_EQ(fake.gets, 0);
}

TEST(TableReadTraffic, OurLayersCountsGoToTheirRowsAndUdpRowsAreNotApplicable)
{
    int calls = 0;
    const TrafficSource source = sourceOf(true, layerCounts(2, &calls));
    const SocketTables tables =
        readSocketTables(fixedTables(true), fixedTables(false), systemHeap(), {}, source);
    EXPECT_EQ(seen(tables), (std::vector<Seen>{{NotApplicable},
                                               {Counted, AfInet * 100u, AfInet * 10u},
                                               {NotApplicable},
                                               {Counted, AfInet6 * 100u, AfInet6 * 10u},
                                               {NotApplicable},
                                               {NotApplicable}}));
    // Since size-only calls count too, 2 means one call a family, with room for both rows at the
    // first try.
    EXPECT_EQ(calls, 2);
}

// Counts that are not exactly one a row belong to some other table: none is
// used, and the connections say there is no data.
TEST(TableReadTraffic, CountsOfAnotherTableAreNotUsed)
{
    int calls = 0;
    // Reports three entries for tables of two rows, whether as the size needed or as the number
    // written.
    const TrafficSource source = sourceOf(true, layerCounts(3, &calls));
    const SocketTables tables =
        readSocketTables(fixedTables(true), fixedTables(false), systemHeap(), {}, source);
    EXPECT_EQ(seen(tables), (std::vector<Seen>{{NotApplicable}, {NoData}, {NotApplicable},
                                               {NoData}, {NotApplicable}, {NotApplicable}}));
}

TEST(TableReadTraffic, TheExtendedStatisticsServeWhereOurLayerIsMissing)
{
    FakeStats fake;
    fake.connections[5000] = Connection{.collecting = true, .received = 5, .sent = 6};
    // An empty tableTraffic leaves the extended statistics as the only source.
    const TrafficSource source = sourceOf(true, {}, fake.functions());
    const SocketTables tables =
        readSocketTables(fixedTables(true), fixedTables(false), systemHeap(), {}, source);
    // Both families show 5 and 6 because the fake looks connections up by port alone.
    EXPECT_EQ(seen(tables), (std::vector<Seen>{{NotApplicable}, {Counted, 5, 6}, {NotApplicable},
                                               {Counted, 5, 6}, {NotApplicable}, {NotApplicable}}));
    EXPECT_EQ(fake.gets, 2);  // the two connections alone

    // No statistics functions at all (Wine): connections have no data.
    const SocketTables without = readSocketTables(fixedTables(true), fixedTables(false),
                                                  systemHeap(), {}, sourceOf(true));
    EXPECT_EQ(seen(without), (std::vector<Seen>{{NotApplicable}, {NoData}, {NotApplicable},
                                                {NoData}, {NotApplicable}, {NotApplicable}}));
}
