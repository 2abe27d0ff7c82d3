// SPDX-License-Identifier: MIT
#include "tcp_entry_p.h"

#include "system_library.h"

#include <cstring>
#include <vector>

namespace tavrel::native {

namespace {

// Turns a scanned socket row into the argument a system close call takes, and the call's result
// into a CloseOutcome. closeSupport sorts the row first; one with a socket cookie then goes
// through socketIdFor to DestroyTcpSocket, one without through deleteRowFor to SetTcpEntry.
// Addresses arrive as text and are parsed back strictly, so a malformed one ends as notSupported
// before either function is called. The overload that takes only a row binds the one export that
// row needs and passes it to the overload that takes the functions as a parameter.
constexpr std::uint32_t MibTcpStateListen = 2;

void writeU32(TcpRowBytes& row, std::size_t offset, std::uint32_t value)
{
    // Lowest byte first whatever the host's byte order: 12 becomes 0C 00 00 00. The offset is not
    // checked, so four bytes must fit from there.
    for (int i = 0; i < 4; ++i)
        row[offset + i] = std::uint8_t(value >> (8 * i));
}

// A port field as the tables give it: the port in network order in its first
// two bytes, the other two zero.
void writePort(TcpRowBytes& row, std::size_t offset, std::uint16_t port)
{
    // Port 443 is 0x01BB and is stored as 01 BB 00 00.
    row[offset] = std::uint8_t(port >> 8);
    row[offset + 1] = std::uint8_t(port);
    row[offset + 2] = 0;
    row[offset + 3] = 0;
}

SystemLibrary& iphlpapi()
{
    // Built on first use. Both bindings keep a reference to it; as each calls this function before
    // its own construction finishes, the library is destroyed after them.
    static SystemLibrary library("iphlpapi.dll");
    return library;
}

LazyExport<SetTcpEntryFn>& setTcpEntryExport()
{
    static LazyExport<SetTcpEntryFn> binding(iphlpapi(), "SetTcpEntry");
    return binding;
}

LazyExport<DestroyTcpSocketFn>& destroyTcpSocketExport()
{
    static LazyExport<DestroyTcpSocketFn> binding(iphlpapi(), "DestroyTcpSocket");
    return binding;
}

std::optional<unsigned> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    return std::nullopt;
}

// Colon-separated groups of 1 to 4 hex digits, none empty; absent otherwise.
std::optional<std::vector<std::uint16_t>> hexGroups(std::string_view text)
{
    std::vector<std::uint16_t> groups;
    // An empty text is an empty list, not a failure, because either side of "::" may be empty, as
    // in "::1". For text without "::" the caller's test for eight groups rejects it.
    if (text.empty())
        return groups;
    std::size_t at = 0;
    for (;;) {
        unsigned value = 0;
        std::size_t digits = 0;
        while (at < text.size() && text[at] != ':') {
            const auto digit = hexDigit(text[at]);
            // Counting before the shift keeps the value within 0xFFFF, so the later cast to 16
            // bits loses nothing.
            if (!digit || ++digits > 4)
                return std::nullopt;
            value = value << 4 | *digit;
            ++at;
        }
        // Catches a trailing colon, since the loop comes round once more after it, and a second
        // "::": in "1::2::3" the tail "2::3" has an empty group.
        if (digits == 0)
            return std::nullopt;
        groups.push_back(std::uint16_t(value));
        if (at == text.size())
            return groups;
        ++at;  // the colon
    }
}

}  // namespace

bool hasRemoteEnd(const RawSocketRow& row)
{
    return row.isTcp && row.stateCode != MibTcpStateListen && row.remotePort != 0;
}

CloseSupport closeSupport(const RawSocketRow& row)
{
    if (!hasRemoteEnd(row))
        return CloseSupport::notAConnection;
    // The cookie decides for IPv6 alone; an IPv4 connection is supported with or without one.
    return row.isIpV6 && !row.socketCookie ? CloseSupport::ipV6 : CloseSupport::supported;
}

std::optional<IpV6Address> parseIpV6(std::string_view text)
{
    IpV6Address address;
    // The scope is cut off first, so that the group parser sees only hex digits and colons.
    if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
        const std::string_view scope = text.substr(percent + 1);
        std::uint64_t value = 0;
        // Ten digits are enough for 4294967295, and the largest ten-digit number fits the 64-bit
        // value, so too large a scope is caught below instead of wrapping. An interface name such
        // as "%eth0" is refused.
        if (scope.empty() || scope.size() > 10)
            return std::nullopt;
        for (const char c : scope) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + unsigned(c - '0');
        }
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        address.scopeId = std::uint32_t(value);
        text = text.substr(0, percent);
    }
    std::optional<std::vector<std::uint16_t>> head, tail;
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        head = hexGroups(text);
        // An empty tail lets the full form share the copying below with the compressed one.
        tail.emplace();
        if (!head || head->size() != 8)
            return std::nullopt;
    } else {
        head = hexGroups(text.substr(0, gap));
        tail = hexGroups(text.substr(gap + 2));
        // "::" stands for at least one zero group, and only once.
        if (!head || !tail || head->size() + tail->size() > 7)
            return std::nullopt;
    }
    for (std::size_t k = 0; k < head->size(); ++k) {
        address.bytes[2 * k] = std::uint8_t((*head)[k] >> 8);
        address.bytes[2 * k + 1] = std::uint8_t((*head)[k]);
    }
    // The tail is aligned to the end: for "fe80::1" the head fills bytes 0 and 1, the tail starts
    // at group 7 and fills bytes 14 and 15, and the gap keeps its initial zeros.
    const std::size_t tailStart = 8 - tail->size();
    for (std::size_t k = 0; k < tail->size(); ++k) {
        address.bytes[2 * (tailStart + k)] = std::uint8_t((*tail)[k] >> 8);
        address.bytes[2 * (tailStart + k) + 1] = std::uint8_t((*tail)[k]);
    }
    return address;
}

std::optional<TcpSocketId> socketIdFor(const RawSocketRow& row)
{
    if (!row.socketCookie)
        return std::nullopt;
    TcpSocketId socket;
    socket.localPort = row.localPort;
    socket.remotePort = row.remotePort;
    socket.cookie = row.socketCookie;
    if (row.isIpV6) {
        const auto local = parseIpV6(row.localAddress);
        const auto remote = parseIpV6(row.remoteAddress);
        if (!local || !remote)
            return std::nullopt;
        socket.addressFamily = AfInet6;
        std::memcpy(socket.localAddress, local->bytes.data(), 16);
        std::memcpy(socket.remoteAddress, remote->bytes.data(), 16);
        // The table gives a scope only to link-local addresses, the same for
        // both ends of one socket.
        socket.scopeId = local->scopeId ? local->scopeId : remote->scopeId;
        return socket;
    }
    const auto local = parseIpV4(row.localAddress);
    const auto remote = parseIpV4(row.remoteAddress);
    if (!local || !remote)
        return std::nullopt;
    socket.addressFamily = AfInet;
    // Both hold the first number in the lowest byte: memory order is network order.
    for (int i = 0; i < 4; ++i) {
        socket.localAddress[i] = std::uint8_t(*local >> (8 * i));
        socket.remoteAddress[i] = std::uint8_t(*remote >> (8 * i));
    }
    return socket;
}

std::optional<std::uint32_t> parseIpV4(std::string_view text)
{
    std::uint32_t value = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        unsigned number = 0;
        std::size_t digits = 0;
        // Stopping at three digits makes "1234" fail, as the 4 stands where a dot or the end must
        // be. Leading zeros are read as decimal, so "010" is 10.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            number = number * 10 + unsigned(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || number > 255)
            return std::nullopt;
        value |= std::uint32_t(number) << (8 * part);
    }
    if (at != text.size())
        return std::nullopt;
    return value;
}

std::optional<TcpRowBytes> deleteRowFor(const RawSocketRow& row)
{
    // The row's family is not looked at here: IPv6 text, or the empty remote address of a UDP row,
    // fails to parse.
    const auto local = parseIpV4(row.localAddress);
    const auto remote = parseIpV4(row.remoteAddress);
    if (!local || !remote)
        return std::nullopt;
    TcpRowBytes bytes{};
    // The row's own state is replaced by the requested one. The fields follow at 4-byte steps:
    // state, local address, local port, remote address, remote port.
    writeU32(bytes, 0, MibTcpStateDeleteTcb);
    writeU32(bytes, 4, *local);
    writePort(bytes, 8, row.localPort);
    writeU32(bytes, 12, *remote);
    writePort(bytes, 16, row.remotePort);
    return bytes;
}

CloseOutcome closeOutcomeOf(std::uint32_t result)
{
    switch (result) {
    case NoError:
        return CloseOutcome::closed;
    case ErrorAccessDenied:
    case ErrorNotElevated:
        return CloseOutcome::accessDenied;
    case ErrorNotFound:
        return CloseOutcome::notFound;
    default:
        // ERROR_NOT_SUPPORTED, and everything else: our rows are always well
        // formed, so ERROR_INVALID_PARAMETER too means that the system will
        // not take this one.
        return CloseOutcome::notSupported;
    }
}

CloseOutcome closeTcpConnection(const CloseFunctions& functions, const RawSocketRow& row)
{
    if (closeSupport(row) != CloseSupport::supported)
        return CloseOutcome::notSupported;
    if (row.socketCookie) {
        // A row that names its socket is never closed by its addresses alone.
        const auto socket = socketIdFor(row);
        if (!socket || !functions.destroyTcpSocket)
            return CloseOutcome::notSupported;
        return closeOutcomeOf(functions.destroyTcpSocket(&*socket));
    }
    // Calling an empty std::function would throw, so a missing one is answered here.
    if (row.isIpV6 || !functions.setTcpEntry)
        return CloseOutcome::notSupported;
    const auto bytes = deleteRowFor(row);
    if (!bytes)
        return CloseOutcome::notSupported;
    // The system reads the row as DWORD fields: hand it an aligned copy.
    alignas(std::uint32_t) TcpRowBytes cell = *bytes;
    return closeOutcomeOf(functions.setTcpEntry(cell.data()));
}

CloseOutcome closeTcpConnection(const std::function<SetTcpEntryFn>& setTcpEntry,
                                const RawSocketRow& row)
{
    // With no DestroyTcpSocket, a row that has a cookie gives notSupported; it does not fall back
    // to SetTcpEntry.
    return closeTcpConnection(CloseFunctions{setTcpEntry, {}}, row);
}

CloseOutcome closeTcpConnection(const RawSocketRow& row)
{
    // Tested before anything is bound, so an unsupported row neither opens the library nor throws
    // NativeError.
    if (closeSupport(row) != CloseSupport::supported)
        return CloseOutcome::notSupported;
    CloseFunctions functions;
    if (row.socketCookie) {
        // Only a system that gave the cookie has the export that takes it.
        functions.destroyTcpSocket = destroyTcpSocketExport().get();
    } else {
        functions.setTcpEntry = setTcpEntryExport().get();
    }
    return closeTcpConnection(functions, row);
}

}  // namespace tavrel::native
