// SPDX-License-Identifier: MIT
#include "socket_traffic_p.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "connection_stats_layout.h"
#include "little_endian.h"
#include "socket_tables_layout.h"
#include "system_library.h"

namespace tavrel::native {

namespace {

// Finds out how many bytes each TCP connection has received and sent, as one result per row in the
// table's own order. systemTrafficSource picks one of two ways: a single call that gives counts
// for a whole table, or a pair of statistics calls per connection, which may first have to switch
// collection on. sourceTraffic then runs the chosen way on a table just fetched, and LayerCounting
// must be alive while the tables are read for the first way to count. An empty result means
// nothing is known, and uncountedTraffic supplies the status for such rows.
constexpr std::uint32_t MibTcpStateSynSent = 3;
constexpr std::uint32_t MibTcpStateLastAck = 10;

RowTraffic counted(std::uint64_t received, std::uint64_t sent)
{
    return {TrafficStatus::counted, received, sent};
}

TrafficStatus statusOf(std::uint32_t number)
{
    // A number outside the three known ones becomes noData, so an unexpected answer never passes
    // as a count.
    switch (number) {
    case RowTrafficNotAsked: return TrafficStatus::notAsked;
    case RowTrafficCounted: return TrafficStatus::counted;
    case RowTrafficNotApplicable: return TrafficStatus::notApplicable;
    default: return TrafficStatus::noData;
    }
}

// The row that names one connection to the statistics functions, made from
// its row of the owner-pid table.
struct ConnectionRow {
    // Sized for the IPv6 row; an IPv4 row fills only the front and the rest stays zero.
    std::array<std::uint8_t, estats::TcpV6RowSize> bytes{};
    std::uint32_t size = 0;
};

ConnectionRow connectionRow(std::span<const std::uint8_t> row, bool v6)
{
    ConnectionRow made;
    if (v6) {
        // The IPv6 table keeps the state at offset 48, behind both ends, while the statistics row
        // has its own place for it, so state and ends are copied separately.
        std::memcpy(made.bytes.data() + estats::TcpV6RowState, row.data() + mib::TcpV6Row.state, 4);
        std::memcpy(made.bytes.data() + estats::TcpV6RowEndpoints, row.data(),
                    estats::TcpV6RowEndpointsSize);
        made.size = estats::TcpV6RowSize;
    } else {
        // The IPv4 table row already starts with the state and both ends in the order needed, with
        // the pid last at 20, so its front is copied as it stands.
        std::memcpy(made.bytes.data(), row.data(), estats::TcpV4RowSize);
        made.size = estats::TcpV4RowSize;
    }
    return made;
}

// One read of a connection's data statistics with its collection switch.
struct DataReading {
    std::uint32_t result = 0;
    bool collecting = false;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// On failure only the result is set: collecting stays false and both counts stay 0. Callers must
// check both result and collecting before using the counts.
DataReading readData(const std::function<GetPerTcpConnectionEStatsFn>& get, ConnectionRow& row)
{
    std::array<std::uint8_t, estats::DataRwSize> rw{};
    std::array<std::uint8_t, estats::DataRodSize> rod{};
    DataReading reading;
    reading.result = get(row.bytes.data(), estats::DataType, rw.data(), estats::Version0,
                         std::uint32_t(rw.size()), nullptr, estats::Version0, 0, rod.data(),
                         estats::Version0, std::uint32_t(rod.size()));
    if (reading.result != NoError)
        return reading;
    reading.collecting = rw[estats::DataRwEnableCollection] != 0;
    reading.received = readU64(rod.data() + estats::DataRodThruBytesReceived);
    reading.sent = readU64(rod.data() + estats::DataRodDataBytesOut);
    return reading;
}

// What the statistics say of one connection. `mayEnable` turns false once the
// system refused to enable collection: it would refuse every other row alike.
RowTraffic connectionTraffic(const std::function<GetPerTcpConnectionEStatsFn>& get,
                             const std::function<SetPerTcpConnectionEStatsFn>& set,
                             ConnectionRow row, bool& mayEnable)
{
    if (!get)
        return {TrafficStatus::noData};
    // Read before the mayEnable check, so a connection that is already collecting is counted even
    // after the system has refused to enable another.
    const DataReading first = readData(get, row);
    if (first.result == NoError && first.collecting)
        return counted(first.received, first.sent);
    // Gone since the table was read: nothing to enable.
    if (first.result == ErrorNotFound || !set)
        return {TrafficStatus::noData};
    if (!mayEnable)
        return {TrafficStatus::needsElevation};

    std::array<std::uint8_t, estats::DataRwSize> enable{};
    enable[estats::DataRwEnableCollection] = 1;
    const std::uint32_t enabled = set(row.bytes.data(), estats::DataType, enable.data(),
                                      estats::Version0, std::uint32_t(enable.size()), 0);
    // The flag belongs to the caller's loop. If row 2 is refused here, row 3 is still read once,
    // but gets needsElevation without another attempt to enable.
    if (enabled == ErrorAccessDenied) {
        mayEnable = false;
        return {TrafficStatus::needsElevation};
    }
    if (enabled != NoError)
        return {TrafficStatus::noData};
    // The answer to the switch is not proof that collection runs: only a
    // read that shows it on is trusted.
    const DataReading second = readData(get, row);
    if (second.result == NoError && second.collecting)
        return counted(second.received, second.sent);
    return {TrafficStatus::noData};
}

SystemLibrary& iphlpapi()
{
    // Built on first use and finished before any binding that takes it, so it is also destroyed
    // after them.
    static SystemLibrary library("iphlpapi.dll");
    return library;
}

LazyExport<SetTcpTableTrafficFn>& setTcpTableTraffic()
{
    static LazyExport<SetTcpTableTrafficFn> binding(iphlpapi(), "SetTcpTableTraffic");
    return binding;
}

LazyExport<GetTcpTableTrafficFn>& getTcpTableTraffic()
{
    static LazyExport<GetTcpTableTrafficFn> binding(iphlpapi(), "GetTcpTableTraffic");
    return binding;
}

template <typename Signature>
std::function<Signature> optionalExport(const char* name)
{
    // A missing export gives an empty function, which connectionTraffic tests for before calling.
    if (Signature* function = reinterpret_cast<Signature*>(iphlpapi().find(name)))
        return function;
    return {};
}

// Looked up once: a system that lacks one of them does not grow it later.
const EstatsFunctions& estatsFunctions()
{
    static const EstatsFunctions functions{
        optionalExport<GetPerTcpConnectionEStatsFn>("GetPerTcpConnectionEStats"),
        optionalExport<GetPerTcpConnectionEStatsFn>("GetPerTcp6ConnectionEStats"),
        optionalExport<SetPerTcpConnectionEStatsFn>("SetPerTcpConnectionEStats"),
        optionalExport<SetPerTcpConnectionEStatsFn>("SetPerTcp6ConnectionEStats"),
    };
    return functions;
}

}  // namespace

TrafficSource systemTrafficSource(bool asked)
{
    TrafficSource source;
    source.asked = asked;
    if (!asked)
        return source;
    // Our Linux layer counts as it reads the tables; Windows is asked per
    // connection afterwards.
    if (setTcpTableTraffic().find())
        if (GetTcpTableTrafficFn* counts = getTcpTableTraffic().find()) {
            source.tableTraffic = counts;
            return source;
        }
    // Reached when either layer export is missing. tableTraffic stays empty, and that is what
    // sends sourceTraffic to the per-connection way.
    source.estats = estatsFunctions();
    return source;
}

// Passes on an off as well as an on, so a scan that did not ask for traffic runs with counting
// off. Without the export the object does nothing.
LayerCounting::LayerCounting(bool on) : m_switch(setTcpTableTraffic().find())
{
    if (m_switch)
        m_switch(on ? 1 : 0);
}

LayerCounting::~LayerCounting()
{
    if (m_switch)
        m_switch(0);
}

std::vector<RowTraffic> sourceTraffic(const TrafficSource& source, std::uint32_t family,
                                      std::span<const std::uint8_t> table, std::size_t rows)
{
    if (!source.asked)
        return {};
    if (source.tableTraffic)
        return tableTraffic(source.tableTraffic, family, rows);
    return estatsTraffic(source.estats, family, table);
}

RowTraffic uncountedTraffic(const RawSocketRow& row)
{
    // The protocol is tested first because a UDP row has no state of its own to judge.
    return {row.isTcp && isConnectedState(row.stateCode) ? TrafficStatus::noData
                                                         : TrafficStatus::notApplicable};
}

bool isConnectedState(std::uint32_t stateCode)
{
    // Both ends of the range count: a listening socket (2) and one in time-wait (11) fall outside,
    // an established one (5) inside.
    return stateCode >= MibTcpStateSynSent && stateCode <= MibTcpStateLastAck;
}

std::vector<RowTraffic> tableTraffic(const TrafficFunction& function, std::uint32_t family,
                                     std::size_t rows)
{
    if (!function || rows == 0)
        return {};
    std::vector<TcpRowTraffic> given(rows);
    auto count = static_cast<std::uint32_t>(rows);
    // Results are matched to rows by position alone, so a count that differs from the rows asked
    // for discards the whole answer.
    if (function(family, given.data(), &count) != NoError || count != rows)
        return {};
    std::vector<RowTraffic> traffic;
    traffic.reserve(rows);
    for (const TcpRowTraffic& row : given) {
        const TrafficStatus status = statusOf(row.status);
        if (status == TrafficStatus::counted)
            traffic.push_back(counted(row.bytesReceived, row.bytesSent));
        else
            traffic.push_back({status});
    }
    return traffic;
}

std::vector<RowTraffic> estatsTraffic(const EstatsFunctions& functions, std::uint32_t family,
                                      std::span<const std::uint8_t> table)
{
    const bool v6 = family == AfInet6;
    const mib::RowLayout& layout = v6 ? mib::TcpV6Row : mib::TcpV4Row;
    const auto& get = v6 ? functions.getV6 : functions.getV4;
    const auto& set = v6 ? functions.setV6 : functions.setV4;
    if (table.size() < mib::HeaderSize)
        return {};
    // The same limit as the table decoder uses, so index i means the same row in both. An IPv4
    // table of 100 bytes has room for (100 - 4) / 24 = 4 rows: a stated count of 9 gives 4, a
    // count of 3 gives 3.
    const std::size_t rows = std::min<std::size_t>(
        native::readU32(table.data() + mib::CountOffset),
        (table.size() - mib::HeaderSize) / layout.stride);

    std::vector<RowTraffic> traffic(rows);
    // Starts afresh for each table, so a refusal in the IPv4 table does not stop the first attempt
    // in the IPv6 one.
    bool mayEnable = true;
    for (std::size_t i = 0; i < rows; ++i) {
        const auto row = table.subspan(mib::HeaderSize + i * layout.stride, layout.stride);
        if (!isConnectedState(native::readU32(row.data() + layout.state))) {
            // Skipped rows still fill their slot, which keeps later results in line with their
            // rows.
            traffic[i] = {TrafficStatus::notApplicable};
            continue;
        }
        traffic[i] = connectionTraffic(get, set, connectionRow(row, v6), mayEnable);
    }
    return traffic;
}

}  // namespace tavrel::native
