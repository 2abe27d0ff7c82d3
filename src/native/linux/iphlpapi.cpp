// SPDX-License-Identifier: MIT
#include "iphlpapi.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

#include "mib_tables.h"
#include "proc_net.h"
#include "sock_diag.h"
#include "socket_owners.h"

namespace tavrel::native::linuxapi {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t ErrorTooManyOpenFiles = 4;
constexpr std::uint32_t ErrorNotEnoughMemory = 8;
constexpr std::uint32_t ErrorRetry = 1237;

// How long a table built for a size query waits for the call that fetches it,
// and how long one walk of the owners serves further tables.
constexpr auto PairWindow = std::chrono::seconds(1);
constexpr auto OwnersWindow = std::chrono::seconds(1);

std::optional<TableKind> kindOf(bool tcp, std::uint32_t family, std::int32_t tableClass)
{
    if (family != AfInet && family != AfInet6)
        return std::nullopt;
    const bool v6 = family == AfInet6;
    if (tcp && tableClass == TcpTableOwnerPidAll)
        return v6 ? TableKind::TcpV6 : TableKind::TcpV4;
    if (!tcp && tableClass == UdpTableOwnerPid)
        return v6 ? TableKind::UdpV6 : TableKind::UdpV4;
    return std::nullopt;
}

bool isTcp(TableKind kind) { return kind == TableKind::TcpV4 || kind == TableKind::TcpV6; }
bool isV6(TableKind kind) { return kind == TableKind::TcpV6 || kind == TableKind::UdpV6; }

// sock_diag first; the text tables when netlink is closed to us. A family the
// kernel does not have (no /proc/net/tcp6 without IPv6) is an empty table. A
// table that changed under every dump fails: the text tables are read in
// pieces and would be no more consistent.
std::uint32_t readRecords(TableKind kind, SocketRecords& out)
{
    const std::uint8_t family = isV6(kind) ? AF_INET6 : AF_INET;
    switch (dumpSockets(family, isTcp(kind) ? IPPROTO_TCP : IPPROTO_UDP, out)) {
    case DumpResult::Complete: return NoError;
    case DumpResult::Interrupted: return ErrorRetry;
    case DumpResult::Unavailable: break;
    }
    const std::string path =
        std::string("/proc/net/") + (isTcp(kind) ? "tcp" : "udp") + (isV6(kind) ? "6" : "");
    return readProcNet(path, isV6(kind), out) != ProcNetRead::Unreadable ? NoError
                                                                          : ErrorNotSupported;
}

class TableState {
public:
    std::uint32_t get(TableKind kind, void* buffer, std::uint32_t* size)
    {
        const std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        Pending& pending = m_pending[static_cast<std::size_t>(kind)];

        // The fill call of a size query gets the very table whose size it was
        // told, so sockets born between the two calls cannot make it too small.
        if (buffer && pending.table && now - pending.builtAt < PairWindow)
            return deliver(pending, buffer, size);

        pending.table.reset();
        SocketRecords records;
        if (const std::uint32_t failed = readRecords(kind, records))
            return failed;
        std::vector<std::uint32_t> pids;
        if (const std::uint32_t failed = ownersOf(kind, records, now, pids))
            return failed;
        pending.table = encodeTable(kind, records, pids);
        pending.builtAt = now;
        if (!buffer) {
            *size = static_cast<std::uint32_t>(pending.table->size());
            return ErrorInsufficientBuffer;
        }
        return deliver(pending, buffer, size);
    }

private:
    struct Pending {
        std::optional<std::vector<std::uint8_t>> table;
        Clock::time_point builtAt;
    };

    static std::uint32_t deliver(Pending& pending, void* buffer, std::uint32_t* size)
    {
        const auto length = static_cast<std::uint32_t>(pending.table->size());
        if (*size < length) {
            *size = length;
            return ErrorInsufficientBuffer;
        }
        std::memcpy(buffer, pending.table->data(), length);
        *size = length;
        pending.table.reset();
        return NoError;
    }

    // Walking every process's descriptors costs far more than a dump, so one
    // walk serves all four tables of a scan. A scan reads the TCP-IPv4 table
    // first, so that table starts a new generation of the map, walked after its
    // dump, when the sockets it must name already exist; callers that read in
    // another order get a new generation once the last is a second old. Within
    // a generation a table that holds a socket no walk has looked for yet (one
    // born during the scan) walks again, so every socket gets its owner; sockets
    // a walk could not place (other users' processes without root) are
    // remembered and do not trigger further walks.
    //
    // A walk that ran out of descriptors or memory could not look at every
    // process: the table fails rather than call their sockets ownerless, and the
    // next table walks anew.
    std::uint32_t ownersOf(TableKind kind, const SocketRecords& records, Clock::time_point now,
                           std::vector<std::uint32_t>& pids)
    {
        const bool newGeneration =
            !m_owners || kind == TableKind::TcpV4 || now - m_ownersBuiltAt >= OwnersWindow;
        if (newGeneration)
            m_unowned.clear();
        if (newGeneration || holdsUnknownSocket(records)) {
            m_owners = SocketOwners::scan();
            m_ownersBuiltAt = newGeneration ? Clock::now() : m_ownersBuiltAt;
            if (const int error = m_owners->error()) {
                m_owners.reset();
                return error == ENOMEM ? ErrorNotEnoughMemory : ErrorTooManyOpenFiles;
            }
        }
        pids.reserve(records.size());
        for (const SocketRecord& r : records) {
            const std::uint32_t pid = r.inode ? m_owners->ownerOf(r.inode) : 0;
            if (r.inode && !pid)
                m_unowned.insert(r.inode);
            pids.push_back(pid);
        }
        return NoError;
    }

    bool holdsUnknownSocket(const SocketRecords& records) const
    {
        return std::ranges::any_of(records, [&](const SocketRecord& r) {
            return r.inode && !m_owners->ownerOf(r.inode) && !m_unowned.contains(r.inode);
        });
    }

    std::mutex m_mutex;
    std::array<Pending, 4> m_pending;
    std::optional<SocketOwners> m_owners;
    std::unordered_set<std::uint64_t> m_unowned;
    Clock::time_point m_ownersBuiltAt;
};

TableState& tableState()
{
    static TableState state;
    return state;
}

std::uint32_t getTable(bool tcp, void* buffer, std::uint32_t* size, std::uint32_t family,
                       std::int32_t tableClass)
{
    const auto kind = kindOf(tcp, family, tableClass);
    if (!size || !kind)
        return ErrorInvalidParameter;
    try {
        return tableState().get(*kind, buffer, size);
    } catch (const std::bad_alloc&) {
        return ErrorNotEnoughMemory;
    }
}

}  // namespace

// The order flag is accepted and ignored: rows come in the kernel's order,
// which is what an unsorted table means.
std::uint32_t GetExtendedTcpTable(void* table, std::uint32_t* size, std::int32_t /*order*/,
                                  std::uint32_t addressFamily, std::int32_t tableClass,
                                  std::uint32_t /*reserved*/)
{
    return getTable(true, table, size, addressFamily, tableClass);
}

std::uint32_t GetExtendedUdpTable(void* table, std::uint32_t* size, std::int32_t /*order*/,
                                  std::uint32_t addressFamily, std::int32_t tableClass,
                                  std::uint32_t /*reserved*/)
{
    return getTable(false, table, size, addressFamily, tableClass);
}

}  // namespace tavrel::native::linuxapi
