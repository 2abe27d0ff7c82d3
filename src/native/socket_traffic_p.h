// SPDX-License-Identifier: MIT
#pragma once

// The byte counts of TCP connections, from whichever source the system has:
// our Linux layer's own export, which hands the counts of the table it just
// filled, or Windows' per-connection extended statistics. Not part of the
// public native API; tests drive it with fake functions.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "native_api.h"
#include "win32_ports.h"

namespace tavrel::native {

struct RowTraffic {
    TrafficStatus status = TrafficStatus::notAsked;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;

    bool operator==(const RowTraffic&) const = default;
};

// Anything with the contract of our Linux layer's GetTcpTableTraffic.
using TrafficFunction = std::function<GetTcpTableTrafficFn>;

// The four functions of Windows' extended statistics; any may be missing.
struct EstatsFunctions {
    std::function<GetPerTcpConnectionEStatsFn> getV4;
    std::function<GetPerTcpConnectionEStatsFn> getV6;
    std::function<SetPerTcpConnectionEStatsFn> setV4;
    std::function<SetPerTcpConnectionEStatsFn> setV6;
};

// Where a table read takes the counts from, when it is asked for them: the
// Linux export where there is one, else the extended statistics.
struct TrafficSource {
    bool asked = false;
    TrafficFunction tableTraffic;
    EstatsFunctions estats;
};

// The source of this system: with `asked`, our Linux layer's export where the
// iphlpapi.dll in use has it, else the extended statistics (each function
// absent where the system lacks it); nothing without `asked`.
TrafficSource systemTrafficSource(bool asked);

// Turns our Linux layer's counting on for this thread's table reads while it
// lives, where the layer has the switch; off again when it ends, so that no
// later read on a pooled thread pays for counts it did not ask for.
class LayerCounting {
public:
    explicit LayerCounting(bool on);
    ~LayerCounting();
    LayerCounting(const LayerCounting&) = delete;
    LayerCounting& operator=(const LayerCounting&) = delete;

private:
    SetTcpTableTrafficFn* m_switch = nullptr;
};

// The counts of the TCP table of `family` just fetched (its bytes, `rows`
// whole rows): none unless asked; from our Linux export where the source has
// it, else from the extended statistics.
std::vector<RowTraffic> sourceTraffic(const TrafficSource& source, std::uint32_t family,
                                      std::span<const std::uint8_t> table, std::size_t rows);

// What a row says of its bytes once counts were asked for and its source gave
// none for it: noData for a connection, notApplicable for the rest.
RowTraffic uncountedTraffic(const RawSocketRow& row);

// True for the MIB_TCP_STATE numbers of a connection that carries bytes:
// SYN_SENT up to LAST_ACK. Not for CLOSED, LISTEN, TIME_WAIT, DELETE_TCB.
bool isConnectedState(std::uint32_t stateCode);

// The counts of the `rows` rows of the TCP table of `family` the calling
// thread was just given, from our Linux export; none unless it gives exactly
// one a row. A status number it does not know is noData.
std::vector<RowTraffic> tableTraffic(const TrafficFunction& function, std::uint32_t family,
                                     std::size_t rows);

// The counts of each row of a TCP table's bytes (the layout of `family`), from
// the extended statistics: only connected rows are asked. Collection is enabled
// once per connection and is read back on before a count is trusted; a
// refusal to enable it means the program is not elevated, and the rest of
// the table is not asked to enable it again.
std::vector<RowTraffic> estatsTraffic(const EstatsFunctions& functions, std::uint32_t family,
                                      std::span<const std::uint8_t> table);

}  // namespace tavrel::native
