// SPDX-License-Identifier: MIT
#include "socket_tables_p.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "little_endian.h"
#include "socket_tables_layout.h"
#include "system_library.h"

namespace tavrel::native {

namespace {

// The table function writes the size cell through a uint32_t pointer; reading
// it back bytewise keeps us independent of how the heap hands out its blocks.
std::uint32_t readCell(const NativeBlock& cell)
{
    std::uint32_t value = 0;
    std::memcpy(&value, cell.data(), sizeof value);
    return value;
}

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return native::readU32(bytes.subspan(offset, 4).data());
}

// Only the first two bytes of a port field carry the port, in network order.
std::uint16_t readPort(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::uint16_t(bytes[offset] << 8 | bytes[offset + 1]);
}

// The text of an address field, with its scope id where the layout has one.
template <const mib::RowLayout& Layout>
std::string addressAt(std::span<const std::uint8_t> row, std::size_t address,
                      std::size_t scopeId)
{
    if constexpr (Layout.ipV6)
        return formatIpV6(row, address, readU32(row, scopeId));
    else
        return formatIpV4(readU32(row, address));
}

// One row of `Layout`; `row` is always exactly one stride long. UDP rows have
// no remote end and no state.
template <const mib::RowLayout& Layout>
RawSocketRow decodeRow(std::span<const std::uint8_t> row)
{
    RawSocketRow decoded;
    decoded.isTcp = Layout.tcp;
    decoded.isIpV6 = Layout.ipV6;
    decoded.localAddress = addressAt<Layout>(row, Layout.localAddress, Layout.localScopeId);
    decoded.localPort = readPort(row, Layout.localPort);
    if constexpr (Layout.tcp) {
        decoded.remoteAddress = addressAt<Layout>(row, Layout.remoteAddress, Layout.remoteScopeId);
        decoded.remotePort = readPort(row, Layout.remotePort);
        decoded.stateCode = readU32(row, Layout.state);
    }
    decoded.pid = readU32(row, Layout.owningPid);
    return decoded;
}

// The number of whole rows in a table: the count is the system's word, the
// buffer's length is the limit we trust.
template <const mib::RowLayout& Layout>
std::size_t rowCount(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < mib::HeaderSize)
        return 0;
    const std::size_t complete = (bytes.size() - mib::HeaderSize) / Layout.stride;
    return std::min<std::size_t>(readU32(bytes, mib::CountOffset), complete);
}

// Decodes the rows of one table onto the end of `rows`.
template <const mib::RowLayout& Layout>
void appendRows(std::span<const std::uint8_t> bytes, std::vector<RawSocketRow>& rows)
{
    const std::size_t count = rowCount<Layout>(bytes);
    rows.reserve(rows.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = mib::HeaderSize + i * Layout.stride;
        rows.push_back(decodeRow<Layout>(bytes.subspan(start, Layout.stride)));
    }
}

template <const mib::RowLayout& Layout>
std::vector<RawSocketRow> parseRows(std::span<const std::uint8_t> bytes)
{
    std::vector<RawSocketRow> rows;
    appendRows<Layout>(bytes, rows);
    return rows;
}

SystemLibrary& iphlpapi()
{
    static SystemLibrary library("iphlpapi.dll");
    return library;
}

LazyExport<GetExtendedTableFn>& getExtendedTcpTable()
{
    static LazyExport<GetExtendedTableFn> binding(iphlpapi(), "GetExtendedTcpTable");
    return binding;
}

LazyExport<GetTcpTableCookiesFn>& getTcpTableCookies()
{
    static LazyExport<GetTcpTableCookiesFn> binding(iphlpapi(), "GetTcpTableCookies");
    return binding;
}

LazyExport<GetExtendedTableFn>& getExtendedUdpTable()
{
    static LazyExport<GetExtendedTableFn> binding(iphlpapi(), "GetExtendedUdpTable");
    return binding;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> fetchTable(const TableFunction& tableFunction,
                                                    std::uint32_t addressFamily,
                                                    std::int32_t tableClass, NativeHeap& heap)
{
    constexpr int MaxCalls = 6;
    NativeBlock sizeCell(heap, sizeof(std::uint32_t));
    std::optional<NativeBlock> buffer;

    for (int call = 0; call < MaxCalls; ++call) {
        const std::uint32_t result =
            tableFunction(buffer ? buffer->data() : nullptr,
                          reinterpret_cast<std::uint32_t*>(sizeCell.data()), 0, addressFamily,
                          tableClass, 0);
        if (result == NoError) {
            if (!buffer)
                return std::vector<std::uint8_t>{};
            // A size cell that claims more than we handed over must not make us
            // read past the block.
            const std::size_t length = std::min<std::size_t>(readCell(sizeCell), buffer->size());
            return std::vector<std::uint8_t>(buffer->data(), buffer->data() + length);
        }
        if (result != ErrorInsufficientBuffer)
            return std::nullopt;
        // Drop the old block before asking for the bigger one, so that at most
        // one buffer is alive at a time; after the last call none is needed.
        buffer.reset();
        if (call + 1 < MaxCalls)
            buffer.emplace(heap, readCell(sizeCell));
    }
    return std::nullopt;
}

std::vector<RawSocketRow> parseTcpV4(std::span<const std::uint8_t> bytes)
{
    return parseRows<mib::TcpV4Row>(bytes);
}

std::vector<RawSocketRow> parseTcpV6(std::span<const std::uint8_t> bytes)
{
    return parseRows<mib::TcpV6Row>(bytes);
}

std::vector<RawSocketRow> parseUdpV4(std::span<const std::uint8_t> bytes)
{
    return parseRows<mib::UdpV4Row>(bytes);
}

std::vector<RawSocketRow> parseUdpV6(std::span<const std::uint8_t> bytes)
{
    return parseRows<mib::UdpV6Row>(bytes);
}

std::string formatIpV4(std::uint32_t value)
{
    // At most "255.255.255.255": made in place, it never leaves the string's
    // own small buffer.
    std::array<char, 16> text{};
    char* end = text.data();
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            *end++ = '.';
        end = std::to_chars(end, text.data() + text.size(), (value >> (8 * i)) & 0xFFu).ptr;
    }
    return std::string(text.data(), end);
}

std::string formatIpV6(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::uint32_t scopeId)
{
    constexpr std::size_t AddressSize = 16;
    if (offset > bytes.size() || bytes.size() - offset < AddressSize)
        return {};

    std::array<unsigned, 8> groups{};
    for (std::size_t k = 0; k < groups.size(); ++k)
        groups[k] = unsigned(bytes[offset + 2 * k]) << 8 | bytes[offset + 2 * k + 1];

    // The longest run of zero groups; the leftmost among equals.
    std::size_t bestStart = 0, bestLength = 0, runStart = 0, runLength = 0;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (groups[k] != 0) {
            runLength = 0;
            continue;
        }
        if (runLength == 0)
            runStart = k;
        if (++runLength > bestLength) {
            bestStart = runStart;
            bestLength = runLength;
        }
    }

    // Written into a buffer of the longest text first (eight groups of four,
    // seven colons, "%" and a 32-bit scope id), so that a short address such
    // as "::1" is copied once and stays in the string's own small buffer.
    std::array<char, 64> text{};
    char* end = text.data();
    char* const last = text.data() + text.size();
    for (std::size_t k = 0; k < groups.size();) {
        // A single zero group stays written out.
        if (bestLength >= 2 && k == bestStart) {
            *end++ = ':';
            if (k == 0)
                *end++ = ':';
            k += bestLength;
            continue;
        }
        end = std::to_chars(end, last, groups[k], 16).ptr;
        if (k < 7)
            *end++ = ':';
        ++k;
    }
    if (scopeId != 0) {
        *end++ = '%';
        end = std::to_chars(end, last, scopeId).ptr;
    }
    return std::string(text.data(), end);
}

const char* tableName(SocketTable table)
{
    switch (table) {
    case SocketTable::tcpV4: return "TCP IPv4";
    case SocketTable::tcpV6: return "TCP IPv6";
    case SocketTable::udpV4: return "UDP IPv4";
    case SocketTable::udpV6: return "UDP IPv6";
    }
    return "";
}

namespace {

// The cookies of the `rows` rows of the TCP table of `family` just fetched;
// none unless the system gives exactly one a row.
std::vector<std::uint64_t> tcpCookies(const CookieFunction& cookieFunction, std::uint32_t family,
                                      std::size_t rows)
{
    if (!cookieFunction || rows == 0)
        return {};
    std::vector<std::uint64_t> cookies(rows);
    auto count = static_cast<std::uint32_t>(rows);
    if (cookieFunction(family, cookies.data(), &count) != NoError || count != rows)
        return {};
    return cookies;
}

}  // namespace

SocketTables readSocketTables(const TableFunction& tcpTable, const TableFunction& udpTable,
                              NativeHeap& heap, const CookieFunction& cookieFunction,
                              const TrafficSource& traffic)
{
    using Counter = std::size_t (*)(std::span<const std::uint8_t>);
    using Decoder = void (*)(std::span<const std::uint8_t>, std::vector<RawSocketRow>&);
    const struct {
        SocketTable table;
        const TableFunction& function;
        std::uint32_t family;
        std::int32_t tableClass;
        Counter count;
        Decoder decode;
    } tables[] = {
        {SocketTable::tcpV4, tcpTable, AfInet, TcpTableOwnerPidAll, rowCount<mib::TcpV4Row>,
         appendRows<mib::TcpV4Row>},
        {SocketTable::tcpV6, tcpTable, AfInet6, TcpTableOwnerPidAll, rowCount<mib::TcpV6Row>,
         appendRows<mib::TcpV6Row>},
        {SocketTable::udpV4, udpTable, AfInet, UdpTableOwnerPid, rowCount<mib::UdpV4Row>,
         appendRows<mib::UdpV4Row>},
        {SocketTable::udpV6, udpTable, AfInet6, UdpTableOwnerPid, rowCount<mib::UdpV6Row>,
         appendRows<mib::UdpV6Row>},
    };

    // Every table is fetched before any is decoded, so that the rows of all
    // four are made once in place rather than moved as the list grows.
    SocketTables result;
    std::array<std::optional<std::vector<std::uint8_t>>, std::size(tables)> bytes;
    // A TCP table's cookies are asked for right after it, while they are the
    // cookies of the table this thread was just given.
    std::array<std::vector<std::uint64_t>, std::size(tables)> cookies;
    std::array<std::vector<RowTraffic>, std::size(tables)> counts;
    std::size_t rows = 0;
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        const auto& t = tables[i];
        bytes[i] = fetchTable(t.function, t.family, t.tableClass, heap);
        if (!bytes[i]) {
            result.unreadTables.push_back(t.table);
            continue;
        }
        const std::size_t count = t.count(*bytes[i]);
        rows += count;
        if (t.table == SocketTable::tcpV4 || t.table == SocketTable::tcpV6) {
            cookies[i] = tcpCookies(cookieFunction, t.family, count);
            // Right after the table too, while they are the counts of the
            // table this thread was given.
            counts[i] = sourceTraffic(traffic, t.family, *bytes[i], count);
        }
    }
    result.rows.reserve(rows);
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        if (!bytes[i])
            continue;
        const std::size_t first = result.rows.size();
        tables[i].decode(*bytes[i], result.rows);
        for (std::size_t k = 0; k < cookies[i].size() && first + k < result.rows.size(); ++k)
            result.rows[first + k].socketCookie = cookies[i][k];
        if (!traffic.asked)
            continue;
        for (std::size_t k = first; k < result.rows.size(); ++k) {
            RawSocketRow& row = result.rows[k];
            const RowTraffic known =
                k - first < counts[i].size() ? counts[i][k - first] : uncountedTraffic(row);
            row.traffic = known.status;
            row.bytesReceived = known.bytesReceived;
            row.bytesSent = known.bytesSent;
        }
    }
    return result;
}

SocketTables readSocketTables(const TableReadOptions& options)
{
    // Each binding is resolved once per scan and serves both of its families;
    // both are resolved before the first table is read, so a missing export
    // fails the scan without a table read for nothing.
    const TableFunction tcpTable = getExtendedTcpTable().get();
    const TableFunction udpTable = getExtendedUdpTable().get();
    // Only our Linux layer gives cookies; Windows has no such export.
    CookieFunction cookies;
    if (GetTcpTableCookiesFn* function = getTcpTableCookies().find())
        cookies = function;
    const TrafficSource traffic = systemTrafficSource(options.traffic);
    const LayerCounting counting(options.traffic);
    return readSocketTables(tcpTable, udpTable, systemHeap(), cookies, traffic);
}

}  // namespace tavrel::native
