// SPDX-License-Identifier: MIT
#include "mib_tables.h"

#include <cstring>

#include "../socket_tables_layout.h"

namespace tavrel::native::linuxapi {

namespace {

void putU32(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

// The upper two bytes of a port field stay zero, as the system leaves them.
void putPort(std::uint8_t* at, std::uint16_t port)
{
    at[0] = static_cast<std::uint8_t>(port >> 8);
    at[1] = static_cast<std::uint8_t>(port);
}

bool isLinkLocal(const std::array<std::uint8_t, 16>& address)
{
    return address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
}

// Only link-local addresses are ambiguous without their interface, so only
// they carry it as scope id; the kernel gives one bound device per socket, the
// same for both ends.
std::uint32_t scopeOf(const std::array<std::uint8_t, 16>& address, const SocketRecord& r)
{
    return isLinkLocal(address) ? r.interfaceIndex : 0;
}

const mib::RowLayout& layoutOf(TableKind kind)
{
    switch (kind) {
    case TableKind::TcpV4: return mib::TcpV4Row;
    case TableKind::TcpV6: return mib::TcpV6Row;
    case TableKind::UdpV4: return mib::UdpV4Row;
    case TableKind::UdpV6: return mib::UdpV6Row;
    }
    return mib::UdpV4Row;
}

// One row of `Layout` at `row`, whose bytes are still zero: unused fields and
// the upper bytes of port fields stay so.
template <const mib::RowLayout& Layout>
void writeRow(std::uint8_t* row, const SocketRecord& r, std::uint32_t pid)
{
    std::memcpy(row + Layout.localAddress, r.localAddress.data(), Layout.addressSize());
    if constexpr (Layout.ipV6)
        putU32(row + Layout.localScopeId, scopeOf(r.localAddress, r));
    putPort(row + Layout.localPort, r.localPort);
    if constexpr (Layout.tcp) {
        std::memcpy(row + Layout.remoteAddress, r.remoteAddress.data(), Layout.addressSize());
        if constexpr (Layout.ipV6)
            putU32(row + Layout.remoteScopeId, scopeOf(r.remoteAddress, r));
        putPort(row + Layout.remotePort, r.remotePort);
        putU32(row + Layout.state, mibTcpState(r.state));
    }
    putU32(row + Layout.owningPid, pid);
}

template <const mib::RowLayout& Layout>
std::vector<std::uint8_t> encodeRows(const SocketRecords& records,
                                     std::span<const std::uint32_t> pids)
{
    std::vector<std::uint8_t> bytes(mib::HeaderSize + records.size() * Layout.stride);
    putU32(bytes.data() + mib::CountOffset, static_cast<std::uint32_t>(records.size()));
    std::uint8_t* row = bytes.data() + mib::HeaderSize;
    for (std::size_t i = 0; i < records.size(); ++i, row += Layout.stride)
        writeRow<Layout>(row, records[i], i < pids.size() ? pids[i] : 0);
    return bytes;
}

}  // namespace

std::size_t rowStride(TableKind kind)
{
    return layoutOf(kind).stride;
}

std::uint32_t mibTcpState(std::uint8_t linuxState)
{
    // Indexed by the kernel's enum (include/net/tcp_states.h), TCP_ESTABLISHED = 1.
    static constexpr std::uint32_t mib[] = {
        0,   // (none)
        5,   // ESTABLISHED
        3,   // SYN_SENT
        4,   // SYN_RECV
        6,   // FIN_WAIT1
        7,   // FIN_WAIT2
        11,  // TIME_WAIT
        1,   // CLOSE
        8,   // CLOSE_WAIT
        10,  // LAST_ACK
        2,   // LISTEN
        9,   // CLOSING
        4,   // NEW_SYN_RECV: a request socket, half-open like SYN_RECV
    };
    return linuxState < std::size(mib) ? mib[linuxState] : 0;
}

std::vector<std::uint8_t> encodeTable(TableKind kind, const SocketRecords& records,
                                      std::span<const std::uint32_t> pids)
{
    switch (kind) {
    case TableKind::TcpV4: return encodeRows<mib::TcpV4Row>(records, pids);
    case TableKind::TcpV6: return encodeRows<mib::TcpV6Row>(records, pids);
    case TableKind::UdpV4: return encodeRows<mib::UdpV4Row>(records, pids);
    case TableKind::UdpV6: return encodeRows<mib::UdpV6Row>(records, pids);
    }
    return {};
}

}  // namespace tavrel::native::linuxapi
