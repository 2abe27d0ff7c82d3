// SPDX-License-Identifier: MIT
#include "iphlpapi.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

// The cookies of the TCP tables (IPv4, IPv6) last handed to this thread. Kept
// per thread so that the caller that read a table, and only it, is told the
// cookies of exactly those rows, however many scans run at once.
thread_local std::array<std::vector<std::uint64_t>, 2> deliveredCookies;
// Likewise the byte counts of those rows, and whether this thread's reads ask
// for them at all.
thread_local std::array<std::vector<TcpRowTraffic>, 2> deliveredTraffic;
thread_local bool countTraffic = false;

constexpr std::uint32_t ErrorTooManyOpenFiles = 4;
constexpr std::uint32_t ErrorNotEnoughMemory = 8;
constexpr std::uint32_t ErrorRetry = 1237;

// How long one look at the machine serves the calls after it: the fill call
// of a size query, and the later tables of a scan.
constexpr auto LookWindow = std::chrono::seconds(1);

constexpr std::size_t TableCount = 4;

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
std::size_t indexOf(TableKind kind) { return static_cast<std::size_t>(kind); }

// The records of one table, or the error that reading it ended in.
struct Records {
    std::uint32_t error = NoError;
    bool walkFailed = false;  // the owner walk of its look failed
    SocketRecords records;
};

void readText(TableKind kind, Records& table, bool traffic)
{
    const std::string path =
        std::string("/proc/net/") + (isTcp(kind) ? "tcp" : "udp") + (isV6(kind) ? "6" : "");
    switch (readProcNet(path, isV6(kind), table.records)) {
    case ProcNetRead::Ok:
        break;
    case ProcNetRead::Missing:
        // Every kernel with networking has these tables, but one without IPv6
        // has none of the IPv6 ones: those are empty, not unread.
        if (!isV6(kind) || !kernelWithoutIpV6())
            table.error = ErrorNotSupported;
        break;
    case ProcNetRead::Unreadable:
        table.error = ErrorNotSupported;
        break;
    }
    dropRepeatedSockets(table.records);
    if (traffic)
        markUncounted(table.records);
}

// The tables of one protocol, one or both families: sock_diag first, the text
// tables when netlink is closed to us. A family the kernel does not have (no
// /proc/net/tcp6 without IPv6) is an empty table; any other missing text
// table is an unread one. A table that changed under every dump fails: the
// text tables are read in pieces and would be no more consistent. With
// `traffic`, TCP records say what is known of their bytes.
void readProtocol(bool tcp, Families families, Records& v4, Records& v6, bool traffic)
{
    traffic = traffic && tcp;
    FamilyRecords dumped;
    switch (dumpSockets(tcp ? IPPROTO_TCP : IPPROTO_UDP, families, dumped, traffic)) {
    case DumpResult::Complete:
        v4.records = std::move(dumped.v4);
        v6.records = std::move(dumped.v6);
        dropRepeatedSockets(v4.records);
        dropRepeatedSockets(v6.records);
        return;
    case DumpResult::Interrupted:
        v4.error = v6.error = ErrorRetry;
        return;
    case DumpResult::OutOfDescriptors:
        v4.error = v6.error = ErrorTooManyOpenFiles;
        return;
    case DumpResult::OutOfMemory:
        v4.error = v6.error = ErrorNotEnoughMemory;
        return;
    case DumpResult::Unavailable:
        break;
    }
    if (families != Families::v6)
        readText(tcp ? TableKind::TcpV4 : TableKind::UdpV4, v4, traffic);
    if (families != Families::v4)
        readText(tcp ? TableKind::TcpV6 : TableKind::UdpV6, v6, traffic);
}

std::uint32_t walkError(int error)
{
    switch (error) {
    case ENOMEM: return ErrorNotEnoughMemory;
    case EMFILE:
    case ENFILE: return ErrorTooManyOpenFiles;
    default: return ErrorNotSupported;  // no process to look at: no /proc
    }
}

// The calls of the two exports, served from looks at the machine. A scan asks
// for TCP IPv4 first, and that size query takes one look at all four tables:
// both protocols dumped, then one walk of the owners, which so finds every
// socket of the dumps that still exists. The other tables of that
// look go to the calls that follow in scan order (TCP IPv6, UDP IPv4, UDP
// IPv6) while the kernel's socket counts show nothing opened or closed since
// (so a socket opened just as another closed waits for the next scan, as if
// the scan had been made a moment earlier); any other call reads its table
// anew, with the owners of the last walk and a new walk when it holds a
// socket that walk never saw. A TCP table made without counts serves no caller
// that asks for them: it is read anew, with them.
class TableState {
public:
    std::uint32_t get(TableKind kind, void* buffer, std::uint32_t* size, bool traffic)
    {
        const std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        Slot& slot = m_slots[indexOf(kind)];
        const bool fresh = slot.ready && now - slot.lookedAt < LookWindow
                           && (slot.counted || !traffic || !isTcp(kind));

        // The fill call of a size query gets the very table whose size it was
        // told, so sockets born between the two calls cannot make it too small.
        if (fresh && slot.announced && buffer)
            return deliver(kind, slot, buffer, size, traffic);
        const bool nextInScan =
            kind != TableKind::TcpV4 && m_lastAsked && indexOf(*m_lastAsked) + 1 == indexOf(kind);
        // A look whose owner walk could not see every process fails the rest
        // of its scan however the counts moved: read anew, a table that
        // happens to hold no socket needing an owner would pass, and a scan
        // short of descriptors would look like one table's trouble.
        if (fresh && nextInScan && slot.walkFailed)
            return deliver(kind, slot, buffer, size, traffic);
        if (fresh && nextInScan && m_counts && readSocketCounts() == m_counts)
            return deliver(kind, slot, buffer, size, traffic);

        if (kind == TableKind::TcpV4)
            lookAtAll(now, traffic);
        else
            lookAt(kind, now, traffic);
        return deliver(kind, slot, buffer, size, traffic);
    }

private:
    struct Slot {
        bool ready = false;
        Clock::time_point lookedAt;
        bool announced = false;  // its size was told to a caller
        std::uint32_t error = NoError;
        bool walkFailed = false;  // the owner walk of its look failed
        std::vector<std::uint8_t> table;
        std::vector<std::uint64_t> cookies;  // of a TCP table's rows, in row order
        bool counted = false;                // its TCP dump asked for the byte counts
        std::vector<TcpRowTraffic> traffic;  // of a TCP table's rows, when counted
    };

    std::uint32_t deliver(TableKind kind, Slot& slot, void* buffer, std::uint32_t* size,
                          bool traffic)
    {
        m_lastAsked = kind;
        if (slot.error) {
            const std::uint32_t error = slot.error;
            slot = {};
            return error;
        }
        const auto length = static_cast<std::uint32_t>(slot.table.size());
        if (!buffer || *size < length) {
            *size = length;
            slot.announced = true;
            return ErrorInsufficientBuffer;
        }
        std::memcpy(buffer, slot.table.data(), length);
        *size = length;
        if (isTcp(kind)) {
            deliveredCookies[isV6(kind) ? 1 : 0] = std::move(slot.cookies);
            // A caller that did not ask is told no counts, even where a
            // caller that did made the table.
            auto& counts = deliveredTraffic[isV6(kind) ? 1 : 0];
            counts.clear();
            if (traffic)
                counts = std::move(slot.traffic);
        }
        slot = {};
        return NoError;
    }

    void lookAtAll(Clock::time_point now, bool traffic)
    {
        // Counted before the dumps, so that a socket that comes or goes while
        // they run makes the later tables read anew.
        m_counts = readSocketCounts();
        std::array<Records, TableCount> tables;
        readProtocol(true, Families::both, tables[0], tables[1], traffic);
        readProtocol(false, Families::both, tables[2], tables[3], false);

        m_owners.reset();
        m_unowned.clear();
        if (std::ranges::any_of(tables, [](const Records& t) { return t.error == NoError; })) {
            SocketOwners owners = SocketOwners::scan();
            if (const int error = owners.error()) {
                for (Records& table : tables) {
                    table.walkFailed = true;
                    table.error = table.error ? table.error : walkError(error);
                }
            } else {
                m_owners = std::move(owners);
                m_ownersAt = now;
            }
        }
        for (std::size_t i = 0; i < TableCount; ++i)
            fill(static_cast<TableKind>(i), tables[i], now, traffic);
    }

    void lookAt(TableKind kind, Clock::time_point now, bool traffic)
    {
        // Owners of an older walk may have moved on, and processes we could
        // not read may have ended: they serve only within the window.
        if (m_owners && now - m_ownersAt >= LookWindow) {
            m_owners.reset();
            m_unowned.clear();
        }
        std::array<Records, 2> tables;
        readProtocol(isTcp(kind), isV6(kind) ? Families::v6 : Families::v4, tables[0], tables[1],
                     traffic);
        Records& table = tables[isV6(kind) ? 1 : 0];
        // A socket that no walk has looked for yet (one born since the last,
        // or with no walk at all) makes a walk anew; sockets a walk could not
        // place (other users' processes without root) do not.
        const bool unknown = std::ranges::any_of(table.records, [&](const SocketRecord& r) {
            return r.inode && (!m_owners || !m_owners->ownerOf(r.inode))
                   && !m_unowned.contains(r.inode);
        });
        if (!table.error && unknown) {
            SocketOwners owners = SocketOwners::scan();
            if (const int error = owners.error()) {
                m_owners.reset();
                m_unowned.clear();
                table.error = walkError(error);
            } else {
                m_owners = std::move(owners);
                m_ownersAt = now;
            }
        }
        fill(kind, table, now, traffic);
    }

    // The table of `records` with their owners, into its slot.
    void fill(TableKind kind, Records& records, Clock::time_point now, bool traffic)
    {
        Slot& slot = m_slots[indexOf(kind)];
        slot = {};
        slot.ready = true;
        slot.lookedAt = now;
        slot.error = records.error;
        slot.walkFailed = records.walkFailed;
        if (records.error)
            return;
        std::vector<std::uint32_t> pids;
        pids.reserve(records.records.size());
        for (const SocketRecord& r : records.records) {
            const std::uint32_t pid = r.inode && m_owners ? m_owners->ownerOf(r.inode) : 0;
            if (r.inode && !pid)
                m_unowned.insert(r.inode);
            pids.push_back(pid);
        }
        slot.table = encodeTable(kind, records.records, pids);
        if (isTcp(kind)) {
            slot.cookies.reserve(records.records.size());
            for (const SocketRecord& r : records.records)
                slot.cookies.push_back(r.cookie);
            slot.counted = traffic;
            if (traffic) {
                slot.traffic.reserve(records.records.size());
                for (const SocketRecord& r : records.records)
                    slot.traffic.push_back({r.traffic, 0, r.bytesReceived, r.bytesSent});
            }
        }
    }

    std::mutex m_mutex;
    std::array<Slot, TableCount> m_slots;
    std::optional<TableKind> m_lastAsked;
    std::optional<SocketCounts> m_counts;
    std::optional<SocketOwners> m_owners;
    Clock::time_point m_ownersAt;
    std::unordered_set<std::uint64_t> m_unowned;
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
        return tableState().get(*kind, buffer, size, tcp && countTraffic);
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

std::uint32_t GetTcpTableCookies(std::uint32_t addressFamily, std::uint64_t* cookies,
                                std::uint32_t* count)
{
    if (!count || (addressFamily != AfInet && addressFamily != AfInet6))
        return ErrorInvalidParameter;
    const std::vector<std::uint64_t>& delivered = deliveredCookies[addressFamily == AfInet6 ? 1 : 0];
    const auto length = static_cast<std::uint32_t>(delivered.size());
    if (!cookies || *count < length) {
        *count = length;
        return ErrorInsufficientBuffer;
    }
    std::copy(delivered.begin(), delivered.end(), cookies);
    *count = length;
    return NoError;
}

std::uint32_t SetTcpTableTraffic(std::int32_t enabled)
{
    countTraffic = enabled != 0;
    return NoError;
}

std::uint32_t GetTcpTableTraffic(std::uint32_t addressFamily, TcpRowTraffic* rows,
                                 std::uint32_t* count)
{
    if (!count || (addressFamily != AfInet && addressFamily != AfInet6))
        return ErrorInvalidParameter;
    const std::vector<TcpRowTraffic>& delivered = deliveredTraffic[addressFamily == AfInet6 ? 1 : 0];
    const auto length = static_cast<std::uint32_t>(delivered.size());
    if (!rows || *count < length) {
        *count = length;
        return ErrorInsufficientBuffer;
    }
    std::copy(delivered.begin(), delivered.end(), rows);
    *count = length;
    return NoError;
}

std::uint32_t GetExtendedUdpTable(void* table, std::uint32_t* size, std::int32_t /*order*/,
                                  std::uint32_t addressFamily, std::int32_t tableClass,
                                  std::uint32_t /*reserved*/)
{
    return getTable(false, table, size, addressFamily, tableClass);
}

}  // namespace tavrel::native::linuxapi
