// SPDX-License-Identifier: MIT
#include "mib_tables.h"

#include <cstring>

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

void writeTcpV4(std::uint8_t* row, const SocketRecord& r, std::uint32_t pid)
{
    putU32(row + 0, mibTcpState(r.state));
    std::memcpy(row + 4, r.localAddress.data(), 4);
    putPort(row + 8, r.localPort);
    std::memcpy(row + 12, r.remoteAddress.data(), 4);
    putPort(row + 16, r.remotePort);
    putU32(row + 20, pid);
}

void writeTcpV6(std::uint8_t* row, const SocketRecord& r, std::uint32_t pid)
{
    std::memcpy(row + 0, r.localAddress.data(), 16);
    putU32(row + 16, scopeOf(r.localAddress, r));
    putPort(row + 20, r.localPort);
    std::memcpy(row + 24, r.remoteAddress.data(), 16);
    putU32(row + 40, scopeOf(r.remoteAddress, r));
    putPort(row + 44, r.remotePort);
    putU32(row + 48, mibTcpState(r.state));
    putU32(row + 52, pid);
}

void writeUdpV4(std::uint8_t* row, const SocketRecord& r, std::uint32_t pid)
{
    std::memcpy(row + 0, r.localAddress.data(), 4);
    putPort(row + 4, r.localPort);
    putU32(row + 8, pid);
}

void writeUdpV6(std::uint8_t* row, const SocketRecord& r, std::uint32_t pid)
{
    std::memcpy(row + 0, r.localAddress.data(), 16);
    putU32(row + 16, scopeOf(r.localAddress, r));
    putPort(row + 20, r.localPort);
    putU32(row + 24, pid);
}

using RowWriter = void (*)(std::uint8_t*, const SocketRecord&, std::uint32_t);

RowWriter writerOf(TableKind kind)
{
    switch (kind) {
    case TableKind::TcpV4: return writeTcpV4;
    case TableKind::TcpV6: return writeTcpV6;
    case TableKind::UdpV4: return writeUdpV4;
    case TableKind::UdpV6: return writeUdpV6;
    }
    return writeUdpV4;
}

}  // namespace

std::size_t rowStride(TableKind kind)
{
    switch (kind) {
    case TableKind::TcpV4: return 24;
    case TableKind::TcpV6: return 56;
    case TableKind::UdpV4: return 12;
    case TableKind::UdpV6: return 28;
    }
    return 0;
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
    const std::size_t stride = rowStride(kind);
    const RowWriter write = writerOf(kind);
    std::vector<std::uint8_t> bytes(4 + records.size() * stride);
    putU32(bytes.data(), static_cast<std::uint32_t>(records.size()));
    std::uint8_t* row = bytes.data() + 4;
    for (std::size_t i = 0; i < records.size(); ++i, row += stride)
        write(row, records[i], i < pids.size() ? pids[i] : 0);
    return bytes;
}

}  // namespace tavrel::native::linuxapi
