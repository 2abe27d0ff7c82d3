// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/socket_tables_layout.h"
#include "native/socket_tables_p.h"
#include "native/system_library.h"

using namespace tavrel::native;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A heap that knows which of its blocks are still alive, and can be told to
// refuse an allocation.
class CountingHeap final : public NativeHeap {
public:
    // Records each block under its address with the size asked for, so that a fake can later
    // compare that size with what it was told.
    void* allocate(std::size_t bytes) override
    {
        // The check comes before the count goes up, so allocations are numbered from 0 and a
        // refused one is not counted. After a refusal the number stays the same and further
        // requests are refused too.
        if (m_allocations == m_failAt)
            throw NativeError("нет памяти");
        ++m_allocations;
        // The parentheses fill the block with zeros, which the tests on zeroed buffers rely on. At
        // least one byte is taken even for a request of 0.
        auto* block = new std::uint8_t[std::max<std::size_t>(bytes, 1)]();
        m_live[block] = bytes;
        return block;
    }
    // An address that is not alive, such as null or a block already released, is only counted.
    // Deleting it would be undefined behaviour and could end the run before the test reports
    // anything.
    void release(void* block) noexcept override
    {
        auto found = m_live.find(block);
        if (found == m_live.end()) {
            ++m_badReleases;
            return;
        }
        // The cast back to bytes is needed because the block was made as an array of bytes;
        // deleting it as void would be undefined.
        delete[] static_cast<std::uint8_t*>(block);
        m_live.erase(found);
    }
    // Frees what the code under test did not, after the test has had its chance to look at live().
    ~CountingHeap() override
    {
        for (auto& [block, size] : m_live)
            delete[] static_cast<std::uint8_t*>(block);
    }

    // Takes the number of the allocation to refuse, starting at 0. failAt(1) lets the first one
    // through and refuses the second.
    void failAt(int allocation) { m_failAt = allocation; }
    int allocations() const { return m_allocations; }
    std::size_t live() const { return m_live.size(); }
    int badReleases() const { return m_badReleases; }
    // Throws for an address that is not a live block of this heap, so a fake handed a foreign or
    // released pointer fails the test. The cast only matches the key type of the map.
    std::size_t sizeOf(const void* block) const { return m_live.at(const_cast<void*>(block)); }

private:
    std::map<void*, std::size_t> m_live;
    int m_allocations = 0;
    // No count is ever -1, so by default nothing is refused.
    int m_failAt = -1;
    int m_badReleases = 0;
};

// What one call of a fake table function answers: its result, the size it
// leaves in the size cell, and the bytes it writes when it fills the buffer.
struct Answer {
    std::uint32_t result;
    std::uint32_t size;
    // Left empty, the answer changes the size cell but writes no table bytes.
    Bytes fill = {};
};

// The state of a call as it came in, taken before the fake writes its answer. For a null buffer
// bufferZeroed is true, since there is no byte to contradict it.
struct SeenCall {
    bool nullBuffer;
    std::uint32_t sizeIn;
    std::size_t bufferSize;  // of the native block handed over, 0 when null
    bool bufferZeroed;
    std::int32_t order;
    std::uint32_t family;
    std::int32_t tableClass;
    std::uint32_t reserved;
};

// Plays its answers in turn and repeats the last one; records every call.
struct FakeTable {
    // Must be the heap that is also passed to fetchTable, because the size of a handed-over buffer
    // is looked up in it.
    CountingHeap& heap;
    // At least one answer is needed: with none, the index below would wrap round.
    std::vector<Answer> answers;
    std::vector<SeenCall> calls = {};

    // The returned function keeps a pointer to this object, so the object must stay in place for
    // as long as the function is used.
    TableFunction function()
    {
        return [this](void* table, std::uint32_t* size, std::int32_t order, std::uint32_t family,
                      std::int32_t tableClass, std::uint32_t reserved) -> std::uint32_t {
            // The true size of the block, not the one in the size cell, so a caller that announces
            // more than it allocated is noticed.
            const std::size_t bufferSize = table ? heap.sizeOf(table) : 0;
            bool zeroed = true;
            for (std::size_t i = 0; i < bufferSize; ++i)
                zeroed = zeroed && static_cast<std::uint8_t*>(table)[i] == 0;
            // Recorded first, so that calls.size() is the number of this call, counted from 1,
            // when the answer is chosen.
            calls.push_back({table == nullptr, *size, bufferSize, zeroed, order, family,
                             tableClass, reserved});
            // With two answers the third call gives min(3, 2) - 1 = 1, the last answer again.
            const Answer& answer = answers[std::min(calls.size(), answers.size()) - 1];
            // The copy is cut to the block, so an answer with more bytes than the buffer holds
            // cannot write past it.
            if (table && !answer.fill.empty())
                std::memcpy(table, answer.fill.data(), std::min(answer.fill.size(), bufferSize));
            *size = answer.size;
            return answer.result;
        };
    }
};

// Little-endian table bytes, built field by field.
struct TableBytes {
    Bytes bytes;
    // Returns the object itself, so calls can be chained on a temporary; the bytes are copied out
    // before that temporary goes away.
    TableBytes& u32(std::uint32_t value)
    {
        // Shifting puts the lowest byte first whatever the byte order of the machine: 2 becomes 02
        // 00 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(value >> (8 * i)));
        return *this;
    }
    // Takes bytes exactly as they lie in memory, for addresses and for ports, whose high byte
    // comes first.
    TableBytes& raw(std::initializer_list<std::uint8_t> more)
    {
        bytes.insert(bytes.end(), more);
        return *this;
    }
    TableBytes& zeros(std::size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
};

}  // namespace

// ---------------------------------------------------------------- fetch loop

TEST(FetchTable, SizeQueryThenFillReturnsTheTableCopy)
{
    CountingHeap heap;
    // A count of 4 bytes and 24 more make the 28 that both answers report. fetchTable returns the
    // bytes without decoding them, so they need not be a valid IPv6 row.
    const Bytes table = TableBytes{}.u32(1).zeros(24).bytes;
    FakeTable fake{heap, {{ErrorInsufficientBuffer, 28}, {NoError, 28, table}}};

    const auto bytes = fetchTable(fake.function(), AfInet6, TcpTableOwnerPidAll, heap);

    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, table);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_TRUE(fake.calls[0].nullBuffer);
    EXPECT_EQ(fake.calls[0].sizeIn, 0u);
    EXPECT_FALSE(fake.calls[1].nullBuffer);
    EXPECT_EQ(fake.calls[1].sizeIn, 28u);
    EXPECT_EQ(fake.calls[1].bufferSize, 28u);
    // The buffer has to arrive cleared, so that bytes the system leaves alone do not carry old
    // content.
    EXPECT_TRUE(fake.calls[1].bufferZeroed);
    // The size query and the filling call must ask for the same table, or the size would belong to
    // another one.
    for (const SeenCall& call : fake.calls) {
        EXPECT_EQ(call.order, 0);
        EXPECT_EQ(call.family, AfInet6);
        EXPECT_EQ(call.tableClass, TcpTableOwnerPidAll);
        EXPECT_EQ(call.reserved, 0u);
    }
    EXPECT_EQ(heap.live(), 0u);
    EXPECT_EQ(heap.badReleases(), 0);
}

// An empty table and an unreadable one are different answers: the first is a value with no bytes,
// the second is no value. Success on the size query ends the work, so there is no second call.
TEST(FetchTable, SuccessWithoutABufferIsAnEmptyTableNotAbsent)
{
    CountingHeap heap;
    FakeTable fake{heap, {{NoError, 0}}};
    const auto bytes = fetchTable(fake.function(), AfInet, UdpTableOwnerPid, heap);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->empty());
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(heap.live(), 0u);
}

TEST(FetchTable, GivesUpAfterSixInsufficientBufferAnswers)
{
    CountingHeap heap;
    // The single answer is repeated for every call, so only the limit inside fetchTable can end
    // the loop.
    FakeTable fake{heap, {{ErrorInsufficientBuffer, 64}}};
    EXPECT_FALSE(fetchTable(fake.function(), AfInet, TcpTableOwnerPidAll, heap).has_value());
    EXPECT_EQ(fake.calls.size(), 6u);
    EXPECT_EQ(heap.allocations(), 1 + 5);  // the size cell, and a buffer for calls 2 to 6
    EXPECT_EQ(heap.live(), 0u);
    EXPECT_EQ(heap.badReleases(), 0);
}

TEST(FetchTable, SucceedsOnTheSixthCall)
{
    CountingHeap heap;
    const Bytes table = TableBytes{}.u32(0).bytes;
    // Five refusals and then success, on the last call that is allowed. With the test before it
    // this fixes the limit from both sides.
    std::vector<Answer> answers(5, Answer{ErrorInsufficientBuffer, 4});
    answers.push_back({NoError, 4, table});
    FakeTable fake{heap, answers};
    const auto bytes = fetchTable(fake.function(), AfInet, TcpTableOwnerPidAll, heap);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, table);
    EXPECT_EQ(heap.live(), 0u);
}

TEST(FetchTable, OtherResultsAreAbsentAndReleaseTheBuffer)
{
    // The errors come on the size query, when no buffer exists yet, and on the filling call, when
    // there is one to give back.
    for (const std::vector<Answer>& answers : std::vector<std::vector<Answer>>{
             {{ErrorInvalidParameter, 0}},
             {{ErrorInsufficientBuffer, 40}, {ErrorInvalidParameter, 40}},
             {{ErrorInsufficientBuffer, 40}, {5, 40}}}) {
        CountingHeap heap;
        FakeTable fake{heap, answers};
        EXPECT_FALSE(fetchTable(fake.function(), AfInet, UdpTableOwnerPid, heap).has_value());
        // The fake would repeat its last answer, so a retry after one of these errors would make
        // this count larger than the list.
        EXPECT_EQ(fake.calls.size(), answers.size());
        EXPECT_EQ(heap.live(), 0u);
    }
}

TEST(FetchTable, FollowsATableThatGrowsBetweenCalls)
{
    CountingHeap heap;
    // Two UDP IPv4 rows of 12 bytes and the count: 4 + 24 = 28. The first answer, 16, has room for
    // one row only.
    const Bytes table = TableBytes{}.u32(2).zeros(2 * 12).bytes;
    FakeTable fake{heap,
                   {{ErrorInsufficientBuffer, 16},
                    {ErrorInsufficientBuffer, 28},
                    {NoError, 28, table}}};
    const auto bytes = fetchTable(fake.function(), AfInet, UdpTableOwnerPid, heap);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, table);
    ASSERT_EQ(fake.calls.size(), 3u);
    // Each retry gets a block of the size last reported; the smaller block is not used again.
    EXPECT_EQ(fake.calls[1].bufferSize, 16u);
    EXPECT_EQ(fake.calls[2].bufferSize, 28u);
    EXPECT_EQ(heap.live(), 0u);
}

TEST(FetchTable, CopiesOnlyWhatTheSizeCellReportsAndNeverPastTheBuffer)
{
    const Bytes table = TableBytes{}.u32(7).u32(8).bytes;
    struct Case {
        std::uint32_t reportedOnSuccess;
        std::size_t expectedLength;
    };
    // Shrunk between the calls: the smaller length; a size cell that claims more
    // than the block holds: only the block.
    for (const Case& c : {Case{4, 4}, Case{8, 8}, Case{4096, 8}}) {
        CountingHeap heap;
        // The block has 8 bytes. A report of 4 gives 4 bytes, and a report of 4096 still gives 8,
        // the smaller of the two.
        FakeTable fake{heap, {{ErrorInsufficientBuffer, 8}, {NoError, c.reportedOnSuccess, table}}};
        const auto bytes = fetchTable(fake.function(), AfInet, UdpTableOwnerPid, heap);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, Bytes(table.begin(), table.begin() + c.expectedLength))
            << "reported " << c.reportedOnSuccess;
        EXPECT_EQ(heap.live(), 0u);
    }
}

TEST(FetchTable, ReleasesEveryBlockWhenTheTableFunctionThrows)
{
    CountingHeap heap;
    int calls = 0;
    // Written by hand because FakeTable can only answer, not throw. The error is no NativeError,
    // so the release cannot depend on the type of what is thrown.
    const TableFunction throwing = [&](void*, std::uint32_t* size, std::int32_t, std::uint32_t,
                                       std::int32_t, std::uint32_t) -> std::uint32_t {
        // By the third call the size cell and two buffers have been allocated, which is the 3
        // expected below.
        if (++calls == 3)
            throw std::runtime_error("boom");
        *size = 32;
        return ErrorInsufficientBuffer;
    };
    EXPECT_THROW(fetchTable(throwing, AfInet, TcpTableOwnerPidAll, heap), std::runtime_error);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(heap.allocations(), 3);
    EXPECT_EQ(heap.live(), 0u);
    EXPECT_EQ(heap.badReleases(), 0);
}

TEST(FetchTable, ReleasesTheSizeCellWhenTheBufferCannotBeAllocated)
{
    CountingHeap heap;
    heap.failAt(1);  // the size cell is allocation 0
    FakeTable fake{heap, {{ErrorInsufficientBuffer, 1u << 20}}};
    EXPECT_THROW(fetchTable(fake.function(), AfInet, TcpTableOwnerPidAll, heap), NativeError);
    // After the refused buffer the table function is not called again.
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(heap.live(), 0u);
}

// ------------------------------------------------------- the four tables

namespace {

// How a fake system answers for one table.
enum class Reply { table, refused, outOfMemory, neverSettles };

constexpr std::uint32_t ErrorNotEnoughMemory = 8;

// The table functions of a fake system, serving TCP or UDP tables of both
// families. A readable table holds one row, local port 1000 + its index.
TableFunction fakeSystem(bool tcp, const std::array<Reply, 4>& replies)
{
    // The replies are captured by value, so the function stays usable after the arguments of
    // fakeSystem are gone.
    return [tcp, replies](void* table, std::uint32_t* size, std::int32_t, std::uint32_t family,
                          std::int32_t, std::uint32_t) -> std::uint32_t {
        // Gives 0 to 3 for TCP IPv4, TCP IPv6, UDP IPv4 and UDP IPv6, the order in which the test
        // cases list their replies.
        const std::size_t index = (tcp ? 0 : 2) + (family == AfInet6 ? 1 : 0);
        const mib::RowLayout& layout = index == 0   ? mib::TcpV4Row
                                       : index == 1 ? mib::TcpV6Row
                                       : index == 2 ? mib::UdpV4Row
                                                    : mib::UdpV6Row;
        switch (replies[index]) {
        case Reply::refused: return ErrorInvalidParameter;
        case Reply::outOfMemory: return ErrorNotEnoughMemory;
        // Whatever size is offered, one byte more is asked for, so the retries run until the limit
        // of fetchTable.
        case Reply::neverSettles: *size += 1; return ErrorInsufficientBuffer;
        case Reply::table: break;
        }
        Bytes bytes = TableBytes{}.u32(1).zeros(layout.stride).bytes;
        // A port is stored with its high byte first: 1000 = 0x03E8 is written as 03 E8. The
        // different ports tell later which table a row came from.
        bytes[mib::HeaderSize + layout.localPort] = std::uint8_t((1000 + index) >> 8);
        bytes[mib::HeaderSize + layout.localPort + 1] = std::uint8_t(1000 + index);
        // Answers both the size query and a buffer that is too small with the size needed, as a
        // real table function does.
        if (!table || *size < bytes.size()) {
            *size = std::uint32_t(bytes.size());
            return ErrorInsufficientBuffer;
        }
        std::memcpy(table, bytes.data(), bytes.size());
        *size = std::uint32_t(bytes.size());
        return NoError;
    };
}

struct TablesCase {
    const char* name;
    std::array<Reply, 4> replies;  // TCP IPv4, TCP IPv6, UDP IPv4, UDP IPv6
    // The local ports of the rows expected, in table order, with nothing for a table that failed.
    std::vector<std::uint16_t> ports;
    std::vector<SocketTable> unread;
};

// Has to be in the namespace of the type for the framework to find it; a failure then shows the
// case's name instead of its raw bytes.
void PrintTo(const TablesCase& c, std::ostream* os) { *os << c.name; }

class ReadSocketTables : public testing::TestWithParam<TablesCase> {};

}  // namespace

// One unreadable table does not discard the others: the rows of the readable ones are kept and
// each failed one is named.
TEST_P(ReadSocketTables, NamesEveryTableItCouldNotRead)
{
    const TablesCase& c = GetParam();
    CountingHeap heap;
    const SocketTables tables =
        readSocketTables(fakeSystem(true, c.replies), fakeSystem(false, c.replies), heap);

    std::vector<std::uint16_t> ports;
    for (const RawSocketRow& row : tables.rows)
        ports.push_back(row.localPort);
    EXPECT_EQ(ports, c.ports);
    EXPECT_EQ(tables.unreadTables, c.unread);
    // Holds only when all four tables failed; three failures still count as something read.
    EXPECT_EQ(tables.nothingRead(), c.unread.size() == 4);
    EXPECT_EQ(heap.live(), 0u);
}

// The unread tables come in the fixed table order, whatever kind of failure each had. The case
// names serve as test names, so they contain only letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSocketTables,
    testing::Values(
        TablesCase{"AllRead", {Reply::table, Reply::table, Reply::table, Reply::table},
                   {1000, 1001, 1002, 1003}, {}},
        TablesCase{"OneRefused", {Reply::table, Reply::table, Reply::table, Reply::refused},
                   {1000, 1001, 1002}, {SocketTable::udpV6}},
        TablesCase{"NeverSettlesAndOutOfMemory",
                   {Reply::neverSettles, Reply::table, Reply::outOfMemory, Reply::table},
                   {1001, 1003}, {SocketTable::tcpV4, SocketTable::udpV4}},
        TablesCase{"NoneRead",
                   {Reply::refused, Reply::outOfMemory, Reply::neverSettles, Reply::refused},
                   {},
                   {SocketTable::tcpV4, SocketTable::tcpV6, SocketTable::udpV4,
                    SocketTable::udpV6}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the system gives each TCP row its cookie, the row carries it; a count
// that does not match the table's rows gives none, and UDP rows never have one.
TEST(ReadSocketTables, TcpRowsCarryTheCookiesOfTheirTable)
{
    const std::array<Reply, 4> all{Reply::table, Reply::table, Reply::table, Reply::table};
    // The second pass has the system claim two cookies for a table with one row. The rows must
    // still arrive, each with cookie 0.
    for (const bool matching : {true, false}) {
        CountingHeap heap;
        std::vector<std::uint32_t> askedFamilies;
        const CookieFunction cookies = [&](std::uint32_t family, std::uint64_t* out, std::uint32_t* count) {
            askedFamilies.push_back(family);
            // Each fake table holds one row, so 1 matches it and 2 does not.
            const std::uint32_t rows = matching ? 1 : 2;
            if (!out || *count < rows) {
                *count = rows;
                return ErrorInsufficientBuffer;
            }
            // The values differ by family, so cookies given to the wrong table would be seen.
            for (std::uint32_t i = 0; i < rows; ++i)
                out[i] = family == AfInet6 ? 600 + i : 400 + i;
            *count = rows;
            return NoError;
        };
        const SocketTables tables = readSocketTables(fakeSystem(true, all), fakeSystem(false, all), heap, cookies);
        // Asserted because the lines below index four rows.
        ASSERT_EQ(tables.rows.size(), 4u);
        EXPECT_EQ(tables.rows[0].socketCookie, matching ? 400u : 0u);
        EXPECT_EQ(tables.rows[1].socketCookie, matching ? 600u : 0u);
        EXPECT_EQ(tables.rows[2].socketCookie, 0u);
        EXPECT_EQ(tables.rows[3].socketCookie, 0u);
        // One call for each TCP table, IPv4 first, even when the counts do not match: there is no
        // retry. The UDP tables do not ask at all.
        EXPECT_EQ(askedFamilies, (std::vector<std::uint32_t>{AfInet, AfInet6}));
    }
}

// ------------------------------------------------------------------- parsers

namespace {

using Parser = std::vector<RawSocketRow> (*)(std::span<const std::uint8_t>);

struct Format {
    const char* name;
    Parser parse;
    // The length of one row in bytes, written here as a plain number so that the tests do not
    // depend on the layout constants they check.
    std::size_t stride;
};

const Format Formats[] = {
    {"tcp4", parseTcpV4, 24},
    {"tcp6", parseTcpV6, 56},
    {"udp4", parseUdpV4, 12},
    {"udp6", parseUdpV6, 28},
};

}  // namespace

TEST(ParseRows, BuffersShorterThanTheHeaderGiveNoRows)
{
    for (const Format& format : Formats)
        for (std::size_t length : {0, 1, 3}) {
            // The bytes are all 0xFF, so a parser that took a partial count from them would see a
            // large number of rows instead of none.
            const Bytes bytes(length, 0xFF);
            EXPECT_TRUE(format.parse(bytes).empty()) << format.name << " length " << length;
        }
}

// The number of rows is the smaller of the count and the whole rows that fit.
TEST(ParseRows, DecodesOnlyRowsThatLieWhollyInsideTheBuffer)
{
    struct Case {
        std::uint32_t count;
        std::size_t fullRows;
        // Bytes after the last full row. The values used stay below 12, the shortest row, so in no
        // format do they form a row of their own.
        std::size_t tailBytes;
        std::size_t expected;
    };
    // Traced for tcp4: in the first case the buffer has 4 + 24 + 10 = 38 bytes, but a second row
    // would end at 52, so one row is decoded. In the last case the count multiplied by the row
    // size would not fit 32 bits, and the result must still be the 2 rows present.
    const Case cases[] = {
        {2, 1, 10, 1},           // the count promises more than the buffer holds
        {2, 1, 0, 1},
        {0, 3, 0, 0},            // the count is the limit too
        {1, 3, 0, 1},
        {3, 3, 0, 3},
        {0xFFFFFFFF, 2, 5, 2},   // a huge count never walks off the end
    };
    for (const Format& format : Formats)
        for (const Case& c : cases) {
            const Bytes bytes =
                TableBytes{}.u32(c.count).zeros(c.fullRows * format.stride + c.tailBytes).bytes;
            EXPECT_EQ(format.parse(bytes).size(), c.expected)
                << format.name << " count " << c.count << " rows " << c.fullRows << "+"
                << c.tailBytes;
        }
}

TEST(ParseRows, TcpV4RowsInTableOrder)
{
    // A row is the state, local address, local port, remote address, remote port and pid, 4 bytes
    // each. Only the first two bytes of a port count, high byte first: 1F 90 = 8080 and C7 38 =
    // 51000.
    const Bytes bytes = TableBytes{}
                            .u32(2)
                            // listening on 127.0.0.1:8080; the port's upper bytes are noise
                            .u32(2).raw({127, 0, 0, 1}).raw({0x1F, 0x90, 0xFF, 0xFF})
                            .raw({0, 0, 0, 0}).raw({0, 0, 0, 0}).u32(4242)
                            // established 192.168.1.10:443 → 10.0.0.255:51000
                            .u32(5).raw({192, 168, 1, 10}).raw({0x01, 0xBB, 0, 0})
                            .raw({10, 0, 0, 255}).raw({0xC7, 0x38, 0, 0}).u32(0xFFFFFFFF)
                            .bytes;
    // The largest 32-bit pid must come back unsigned and whole.
    const std::vector<RawSocketRow> expected = {
        {true, false, "127.0.0.1", 8080, "0.0.0.0", 0, 2, 4242},
        {true, false, "192.168.1.10", 443, "10.0.0.255", 51000, 5, 0xFFFFFFFF},
    };
    EXPECT_EQ(parseTcpV4(bytes), expected);
}

TEST(ParseRows, TcpV6AddressesKeepTheirOwnScopeIds)
{
    // Here each address is followed by its scope id and its port, and the state comes near the
    // end, just before the pid, not first as in the IPv4 row. The scope ids 12 and 7 differ so
    // that exchanging the two ends would show.
    const Bytes bytes = TableBytes{}
                            .u32(1)
                            .raw({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}).u32(12)
                            .raw({0x1F, 0x90, 0, 0})
                            .raw({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}).u32(7)
                            .raw({0xC7, 0x38, 0xAB, 0xCD})
                            .u32(5).u32(31337)
                            .bytes;
    const std::vector<RawSocketRow> expected = {
        {true, true, "fe80::1%12", 8080, "fe80::2%7", 51000, 5, 31337},
    };
    EXPECT_EQ(parseTcpV6(bytes), expected);
}

TEST(ParseRows, UdpRowsHaveNoRemoteEndAndNoState)
{
    const Bytes v4 = TableBytes{}
                         .u32(1)
                         .raw({127, 0, 0, 53}).raw({0x00, 0x35, 0xFF, 0xFF}).u32(99)
                         .bytes;
    // Fifteen zeros and a 1 make ::1, and scope id 0 adds no suffix. The port bytes 14 E9 are
    // 5353.
    const Bytes v6 = TableBytes{}
                         .u32(1)
                         .zeros(15).raw({1}).u32(0).raw({0x14, 0xE9, 0, 0}).u32(100)
                         .bytes;
    EXPECT_EQ(parseUdpV4(v4),
              (std::vector<RawSocketRow>{{false, false, "127.0.0.53", 53, "", 0, 0, 99}}));
    EXPECT_EQ(parseUdpV6(v6),
              (std::vector<RawSocketRow>{{false, true, "::1", 5353, "", 0, 0, 100}}));
}

// ---------------------------------------------------------------- formatters

namespace {

struct Ipv6Case {
    // The eight groups as plain numbers; bytesOf turns them into the order they have in memory.
    std::array<std::uint16_t, 8> groups;
    std::uint32_t scopeId;
    const char* text;
};

Bytes bytesOf(const std::array<std::uint16_t, 8>& groups)
{
    Bytes bytes;
    for (std::uint16_t group : groups) {
        // The high byte goes first, so 0xfe80 becomes fe 80.
        bytes.push_back(std::uint8_t(group >> 8));
        bytes.push_back(std::uint8_t(group & 0xFF));
    }
    return bytes;
}

void PrintTo(const Ipv6Case& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class FormatIpV6 : public testing::TestWithParam<Ipv6Case> {};

}  // namespace

TEST_P(FormatIpV6, Text)
{
    const Ipv6Case& c = GetParam();
    EXPECT_EQ(formatIpV6(bytesOf(c.groups), 0, c.scopeId), c.text);
}

// The longest run of zero groups becomes "::", and the first one wins when two are equally long:
// 1,0,0,2,0,0,3,4 gives 1::2:0:0:3:4, but 1,0,0,2,0,0,0,3 gives 1:0:0:2::3. A single zero group
// stays as 0. Letters are lower case, leading zeros are dropped, and a scope id other than 0
// follows a percent sign as an unsigned number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatIpV6,
    testing::Values(Ipv6Case{{0, 0, 0, 0, 0, 0, 0, 0}, 0, "::"},
                    Ipv6Case{{0, 0, 0, 0, 0, 0, 0, 1}, 0, "::1"},
                    Ipv6Case{{1, 0, 0, 0, 0, 0, 0, 0}, 0, "1::"},
                    Ipv6Case{{1, 2, 3, 4, 5, 6, 0, 0}, 0, "1:2:3:4:5:6::"},
                    Ipv6Case{{0, 0, 1, 2, 3, 4, 5, 6}, 0, "::1:2:3:4:5:6"},
                    Ipv6Case{{1, 0, 0, 2, 0, 0, 3, 4}, 0, "1::2:0:0:3:4"},
                    Ipv6Case{{1, 0, 0, 2, 0, 0, 0, 3}, 0, "1:0:0:2::3"},
                    Ipv6Case{{1, 0, 2, 3, 4, 5, 6, 7}, 0, "1:0:2:3:4:5:6:7"},
                    Ipv6Case{{0x2001, 0x0db8, 0, 0, 0, 0, 0, 0xff00}, 0, "2001:db8::ff00"},
                    Ipv6Case{{0xfe80, 0, 0, 0, 0, 0, 0, 1}, 12, "fe80::1%12"},
                    Ipv6Case{{0xfe80, 0, 0, 0, 0, 0, 0, 1}, 0, "fe80::1"},
                    Ipv6Case{{0, 0, 0, 0, 0, 0xffff, 0x7f00, 1}, 0, "::ffff:7f00:1"},
                    Ipv6Case{{0xABCD, 0xEF01, 0x2345, 0x6789, 0xFFFF, 0x0a0b, 0x00c0, 0xd}, 0,
                             "abcd:ef01:2345:6789:ffff:a0b:c0:d"},
                    Ipv6Case{{1, 1, 1, 1, 1, 1, 1, 1}, 4294967295u,
                             "1:1:1:1:1:1:1:1%4294967295"}));

TEST(FormatIpV6Offsets, ReadsTheSixteenBytesAtTheOffset)
{
    // Filler on both sides of the address: a read that starts or ends one byte off would take in
    // an EE and change the text.
    Bytes bytes(3, 0xEE);
    const Bytes address = bytesOf({0xfe80, 0, 0, 0, 0, 0, 0, 1});
    bytes.insert(bytes.end(), address.begin(), address.end());
    bytes.push_back(0xEE);
    EXPECT_EQ(formatIpV6(bytes, 3, 5), "fe80::1%5");
}

TEST(FormatIpV6Offsets, AnAddressPastTheEndIsEmptyText)
{
    const Bytes bytes(20, 0);
    // 20 bytes leave 4 as the last offset with 16 bytes behind it, and 5 is one byte short. For
    // SIZE_MAX the sum offset + 16 would wrap round to 15 and look valid, so the check cannot rest
    // on that sum.
    for (std::size_t offset : {std::size_t{5}, std::size_t{20}, std::size_t{21}, SIZE_MAX})
        EXPECT_EQ(formatIpV6(bytes, offset, 0), "") << offset;
    EXPECT_EQ(formatIpV6(bytes, 4, 0), "::");
}

TEST(FormatIpV4, BytesInMemoryOrder)
{
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    // On a little-endian machine 0x0100007F lies in memory as 7F 00 00 01, which reads 127.0.0.1.
    // The lowest byte of the value is therefore the first part of the text.
    for (const Case& c : {Case{0x0100007F, "127.0.0.1"}, Case{0, "0.0.0.0"},
                          Case{0xFFFFFFFF, "255.255.255.255"}, Case{0x0A01A8C0, "192.168.1.10"},
                          Case{0x0000000A, "10.0.0.0"}})
        EXPECT_EQ(formatIpV4(c.value), c.text);
}
