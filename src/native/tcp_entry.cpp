// SPDX-License-Identifier: MIT
#include "tcp_entry_p.h"

#include "system_library.h"

namespace tavrel::native {

namespace {

constexpr std::uint32_t MibTcpStateListen = 2;

void writeU32(TcpRowBytes& row, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        row[offset + i] = std::uint8_t(value >> (8 * i));
}

// A port field as the tables give it: the port in network order in its first
// two bytes, the other two zero.
void writePort(TcpRowBytes& row, std::size_t offset, std::uint16_t port)
{
    row[offset] = std::uint8_t(port >> 8);
    row[offset + 1] = std::uint8_t(port);
    row[offset + 2] = 0;
    row[offset + 3] = 0;
}

SystemLibrary& iphlpapi()
{
    static SystemLibrary library("iphlpapi.dll");
    return library;
}

LazyExport<SetTcpEntryFn>& setTcpEntryExport()
{
    static LazyExport<SetTcpEntryFn> binding(iphlpapi(), "SetTcpEntry");
    return binding;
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
    return row.isIpV6 ? CloseSupport::ipV6 : CloseSupport::supported;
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
    const auto local = parseIpV4(row.localAddress);
    const auto remote = parseIpV4(row.remoteAddress);
    if (!local || !remote)
        return std::nullopt;
    TcpRowBytes bytes{};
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

CloseOutcome closeTcpConnection(const std::function<SetTcpEntryFn>& setTcpEntry,
                                const RawSocketRow& row)
{
    if (closeSupport(row) != CloseSupport::supported)
        return CloseOutcome::notSupported;
    const auto bytes = deleteRowFor(row);
    if (!bytes)
        return CloseOutcome::notSupported;
    // The system reads the row as DWORD fields: hand it an aligned copy.
    alignas(std::uint32_t) TcpRowBytes cell = *bytes;
    return closeOutcomeOf(setTcpEntry(cell.data()));
}

CloseOutcome closeTcpConnection(const RawSocketRow& row)
{
    if (closeSupport(row) != CloseSupport::supported)
        return CloseOutcome::notSupported;
    return closeTcpConnection(setTcpEntryExport().get(), row);
}

}  // namespace tavrel::native
