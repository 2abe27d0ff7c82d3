// SPDX-License-Identifier: MIT
// Arbitrary bytes as each of the four socket tables, and as IPv6 addresses at
// arbitrary offsets; the TCP tables also as the rows whose connections the
// extended statistics are asked about. Beyond the sanitizers' checks, the
// decoders' promises are asserted: never more rows than the buffer holds, UDP
// rows without a remote end, address texts of bounded shape, and counts only
// for rows of a connection.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "native/socket_tables_p.h"
#include "native/socket_traffic_p.h"

using namespace tavrel::native;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkIpV6Text(const std::string& text)
{
    // "ffff:…:ffff" is 39 characters, "%4294967295" 11 more.
    check(text.size() >= 2 && text.size() <= 50);
    for (char c : text)
        check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '%');
}

void checkRows(std::span<const std::uint8_t> bytes, std::size_t stride,
               const std::vector<RawSocketRow>& rows, bool tcp, bool ipV6)
{
    if (bytes.size() < 4) {
        check(rows.empty());
        return;
    }
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);  // little-endian host
    check(rows.size() == std::min<std::size_t>(count, (bytes.size() - 4) / stride));
    for (const RawSocketRow& row : rows) {
        check(row.isTcp == tcp && row.isIpV6 == ipV6);
        if (!tcp)
            check(row.remoteAddress.empty() && row.remotePort == 0 && row.stateCode == 0);
        if (ipV6) {
            checkIpV6Text(row.localAddress);
            if (tcp)
                checkIpV6Text(row.remoteAddress);
        } else {
            check(row.localAddress.size() >= 7 && row.localAddress.size() <= 15);
        }
    }
}

// The statistics of a system whose every connection collects, or none does,
// as the input's last byte says; Set refuses where the byte's next bit says.
void checkTraffic(std::span<const std::uint8_t> bytes, std::uint32_t family, std::size_t stride,
                  std::size_t stateOffset)
{
    const std::uint8_t last = bytes.empty() ? 0 : bytes.back();
    EstatsFunctions functions;
    functions.getV4 = functions.getV6 = [last, family](void* row, std::int32_t, std::uint8_t* rw,
                                               std::uint32_t, std::uint32_t rwSize, std::uint8_t*,
                                               std::uint32_t, std::uint32_t, std::uint8_t* rod,
                                               std::uint32_t, std::uint32_t rodSize) {
        // The row is read whole, as the system would.
        std::uint8_t copy[52];
        std::memcpy(copy, row, family == AfInet6 ? 52 : 20);
        std::memset(rw, last & 1, rwSize);
        std::memset(rod, copy[0], rodSize);
        return NoError;
    };
    functions.setV4 = functions.setV6 = [last](void*, std::int32_t, std::uint8_t*, std::uint32_t,
                                               std::uint32_t, std::uint32_t) {
        return (last & 2) ? ErrorAccessDenied : NoError;
    };
    const std::vector<RowTraffic> traffic = estatsTraffic(functions, family, bytes);
    if (bytes.size() < 4) {
        check(traffic.empty());
        return;
    }
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    check(traffic.size() == std::min<std::size_t>(count, (bytes.size() - 4) / stride));
    for (std::size_t i = 0; i < traffic.size(); ++i) {
        std::uint32_t state = 0;
        std::memcpy(&state, bytes.data() + 4 + i * stride + stateOffset, 4);
        if (!isConnectedState(state))
            check(traffic[i].status == TrafficStatus::notApplicable);
        if (traffic[i].status != TrafficStatus::counted)
            check(traffic[i].bytesReceived == 0 && traffic[i].bytesSent == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);

    checkRows(bytes, 24, parseTcpV4(bytes), true, false);
    checkRows(bytes, 56, parseTcpV6(bytes), true, true);
    checkRows(bytes, 12, parseUdpV4(bytes), false, false);
    checkRows(bytes, 28, parseUdpV6(bytes), false, true);
    checkTraffic(bytes, AfInet, 24, 0);
    checkTraffic(bytes, AfInet6, 56, 48);

    // The first byte picks an offset that may lie anywhere, past the end included.
    if (size >= 5) {
        std::uint32_t scopeId = 0;
        std::memcpy(&scopeId, data + 1, 4);
        const std::size_t offset = data[0];
        const std::string text = formatIpV6(bytes, offset, scopeId);
        if (offset + 16 <= size)
            checkIpV6Text(text);
        else
            check(text.empty());
        std::uint32_t value = 0;
        std::memcpy(&value, data + 1, 4);
        const std::string dotted = formatIpV4(value);
        check(dotted.size() >= 7 && dotted.size() <= 15);
    }
    return 0;
}
