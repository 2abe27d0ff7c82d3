// SPDX-License-Identifier: MIT
// The process, service and socket-table logic over fake system functions whose
// every answer comes from the input: result codes, the sizes they report, the
// bytes they write, the addresses inside the records, a heap that runs out and
// functions that cannot be bound (NativeError). Each input is a sequence of
// operations: the process list, a path, the facts or start time of a process,
// a termination, the services, one socket table or all four.
//
// The input picks each answer; where it runs out, every choice falls to a
// well-behaved system's answer, so that short inputs walk the successful paths
// and the fuzzer works its way towards the failures.
//
// Beyond the sanitizers' checks: every handle a fake gave out comes back once,
// to its own closer; every native block is released, errors included; only
// NativeError passes out; a path is exactly the units the size cell names
// within the buffer; a refused termination calls nothing; a termination ends
// only the handle whose start time it compared, and only when it matched.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "native/process_info_p.h"
#include "native/socket_tables_p.h"

using namespace tavrel::native;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

enum class Kind { process, snapshot, token, manager };

// A heap that fails as a heap under a memory limit fails, and when the input
// says so; it knows every block it handed out.
class FuzzHeap final : public NativeHeap {
public:
    explicit FuzzHeap(FuzzedDataProvider& in) : m_in(in) {}

    void* allocate(std::size_t bytes) override
    {
        if (bytes > Limit || m_in.ConsumeIntegralInRange<int>(0, 63) == 63)
            throw NativeError("нет памяти");
        void* block = std::calloc(std::max<std::size_t>(bytes, 1), 1);
        check(block != nullptr);
        blocks[block] = bytes;
        return block;
    }
    void release(void* block) noexcept override
    {
        check(blocks.erase(block) == 1);
        std::free(block);
    }
    // The room of a block the logic handed to a function, or 0 when the
    // pointer is none of ours.
    std::size_t roomOf(const void* block) const
    {
        const auto found = blocks.find(const_cast<void*>(block));
        return found == blocks.end() ? 0 : std::max<std::size_t>(found->second, 1);
    }

    static constexpr std::size_t Limit = std::size_t(1) << 20;
    std::map<void*, std::size_t> blocks;

private:
    FuzzedDataProvider& m_in;
};

class Fakes {
public:
    explicit Fakes(FuzzedDataProvider& in) : heap(in), m_in(in) {}

    // --- what the fakes keep track of ---------------------------------------

    struct Opened {
        Kind kind;
        std::uint32_t access = 0;
    };
    std::map<Handle, Opened> open;
    int systemCalls = 0;
    std::optional<std::u16string> expectedPath;  // what a successful path read must give
    std::map<Handle, std::uint64_t> creationRead;  // per process handle, the last start read
    std::uint64_t preferredCreation = 0;  // a start time the fake answers with, when it likes
    std::optional<Handle> terminated;      // the handle a termination was asked for
    std::size_t largestTableRoom = 0;

    FuzzHeap heap;

    // --- the fake functions ---------------------------------------------------

    ProcessApi processApi(bool withImageCheck)
    {
        ProcessApi api;
        api.createToolhelp32Snapshot = [this](std::uint32_t flags, std::uint32_t pid) -> Handle {
            called();
            check(flags == Th32csSnapProcess && pid == 0);
            switch (m_in.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: return give(Kind::snapshot);
            case 1: return InvalidHandle;
            default: return 0;
            }
        };
        auto walk = [this](bool first) {
            return [this, first](Handle snapshot, void* entry) -> std::int32_t {
                called();
                check(isOpen(snapshot, Kind::snapshot));
                check(heap.roomOf(entry) >= ProcessEntrySize);
                check(readU32(static_cast<std::uint8_t*>(entry)) == ProcessEntrySize);
                m_listed = first ? 0 : m_listed;
                // A snapshot is finite.
                if (!m_in.ConsumeBool() || ++m_listed > 256)
                    return 0;
                const auto offset = m_in.ConsumeIntegralInRange<std::size_t>(4, ProcessEntrySize);
                writeBytes(static_cast<std::uint8_t*>(entry) + offset, ProcessEntrySize - offset);
                return 1;
            };
        };
        api.process32FirstW = walk(true);
        api.process32NextW = walk(false);
        api.openProcess = [this](std::uint32_t access, std::int32_t inherit,
                                 std::uint32_t pid) -> Handle {
            called();
            check(inherit == 0 && pid != 0);
            return m_in.ConsumeBool() ? 0 : give(Kind::process, access);
        };
        api.queryFullProcessImageNameW = [this](Handle process, std::uint32_t flags,
                                                char16_t* buffer,
                                                std::uint32_t* size) -> std::int32_t {
            called();
            check(isQueryable(process) && flags == 0 && buffer && size);
            const std::uint32_t room = *size;
            check(heap.roomOf(buffer) >= std::size_t(room) * 2);
            const auto units = m_in.ConsumeIntegralInRange<std::uint32_t>(0, room);
            const std::vector<std::uint8_t> bytes = m_in.ConsumeBytes<std::uint8_t>(units * 2);
            const std::size_t written = bytes.size() / 2;
            if (written > 0)
                std::memcpy(buffer, bytes.data(), written * 2);
            *size = pickSize(std::uint32_t(written), room);
            if (m_in.ConsumeBool())
                return 0;
            // The buffer came zero-filled; the size cell alone says how long
            // the path is, cut to the buffer.
            std::u16string expected(buffer, buffer + written);
            expected.resize(std::min<std::uint32_t>(*size, room), u'\0');
            expectedPath = expected;
            return 1;
        };
        api.closeHandle = [this](Handle handle) -> std::int32_t {
            const auto found = open.find(handle);
            check(found != open.end() && found->second.kind != Kind::manager);
            open.erase(found);
            maybeThrow();  // the handle is gone all the same
            return 1;
        };
        api.terminateProcess = [this](Handle process, std::uint32_t exitCode) -> std::int32_t {
            called();
            check(isOpen(process, Kind::process) && exitCode == 1);
            check((open.at(process).access & ProcessTerminate) != 0);
            terminated = process;
            return m_in.ConsumeBool() ? 0 : 1;
        };
        api.getProcessTimes = [this](Handle process, void* creation, void* exit, void* kernel,
                                     void* user) -> std::int32_t {
            called();
            check(isQueryable(process) && creation && exit && kernel && user);
            std::uint64_t value = m_in.ConsumeBool() ? m_in.ConsumeIntegral<std::uint64_t>()
                                                     : preferredCreation;
            std::memcpy(creation, &value, 8);
            for (void* other : {exit, kernel, user}) {
                value = m_in.ConsumeIntegral<std::uint64_t>();
                std::memcpy(other, &value, 8);
            }
            if (m_in.ConsumeBool())
                return 0;
            std::memcpy(&creationRead[process], creation, 8);
            return 1;
        };
        api.getLastError = [this]() -> std::uint32_t {
            called();
            static constexpr std::uint32_t usual[] = {NoError, ErrorAccessDenied,
                                                      ErrorInvalidHandle, ErrorInvalidParameter};
            const auto pick = m_in.ConsumeIntegralInRange<std::size_t>(0, std::size(usual));
            return pick < std::size(usual) ? usual[pick] : m_in.ConsumeIntegral<std::uint32_t>();
        };
        api.ntQueryInformationProcess = [this](Handle process, std::int32_t infoClass, void* info,
                                               std::uint32_t length,
                                               std::uint32_t* returnLength) -> std::int32_t {
            called();
            check(isQueryable(process) && infoClass == ProcessCommandLineInformation);
            check(info && returnLength && heap.roomOf(info) >= length);
            auto* block = static_cast<std::uint8_t*>(info);
            writeBytes(block, length);
            if (length >= UnicodeStringSize && !m_in.ConsumeBool()) {
                const auto textBytes = m_in.ConsumeIntegral<std::uint16_t>();
                std::memcpy(block, &textBytes, 2);
                writeAddress(block + UnicodeStringBufferOffset, block, length, UnicodeStringSize);
            }
            *returnLength = pickSize(length, length);
            switch (m_in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: return StatusSuccess;
            case 1: return StatusInfoLengthMismatch;
            case 2: return StatusAccessDenied;
            default: return m_in.ConsumeIntegral<std::int32_t>();
            }
        };
        api.openProcessToken = [this](Handle process, std::uint32_t access,
                                      Handle* token) -> std::int32_t {
            called();
            check(isQueryable(process) && access == TokenQuery && token);
            switch (m_in.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: *token = give(Kind::token); return 1;
            case 1: *token = 0; return 1;
            default: return 0;
            }
        };
        api.getTokenInformation = [this](Handle token, std::int32_t infoClass, void* info,
                                         std::uint32_t length,
                                         std::uint32_t* returnLength) -> std::int32_t {
            called();
            check(isOpen(token, Kind::token) && infoClass == TokenUserClass);
            check(info && returnLength && heap.roomOf(info) >= length);
            auto* block = static_cast<std::uint8_t*>(info);
            writeBytes(block, length);
            if (length >= sizeof(std::uintptr_t) && !m_in.ConsumeBool())
                writeAddress(block + TokenUserSidOffset, block, length, 16);
            *returnLength = pickSize(length, length);
            return m_in.ConsumeBool() ? 0 : 1;
        };
        api.lookupAccountSidW = [this](const char16_t* system, const void* sid, char16_t* name,
                                       std::uint32_t* nameUnits, char16_t* domain,
                                       std::uint32_t* domainUnits,
                                       std::int32_t* use) -> std::int32_t {
            called();
            check(!system && sid && name && nameUnits && domain && domainUnits && use);
            // The SID must lie in memory we may read: its header, then its
            // sub-authorities.
            const auto* bytes = static_cast<const std::uint8_t*>(sid);
            volatile std::uint8_t sum = 0;
            for (std::size_t i = 0; i < 8u + 4u * bytes[1]; ++i)
                sum = sum + bytes[i];
            const std::uint32_t nameRoom = *nameUnits;
            const std::uint32_t domainRoom = *domainUnits;
            check(heap.roomOf(name) >= std::size_t(nameRoom) * 2);
            check(heap.roomOf(domain) >= std::size_t(domainRoom) * 2);
            writeBytes(reinterpret_cast<std::uint8_t*>(name), std::size_t(nameRoom) * 2);
            writeBytes(reinterpret_cast<std::uint8_t*>(domain), std::size_t(domainRoom) * 2);
            *nameUnits = pickSize(nameRoom, nameRoom);
            *domainUnits = pickSize(domainRoom, domainRoom);
            *use = m_in.ConsumeIntegral<std::int32_t>();
            return m_in.ConsumeBool() ? 0 : 1;
        };
        if (withImageCheck) {
            api.isImageDeleted = [this](Handle process) {
                called();
                check(isQueryable(process));
                return m_in.ConsumeBool();
            };
        }
        return api;
    }

    ServiceApi serviceApi()
    {
        ServiceApi api;
        api.openSCManagerW = [this](const char16_t* machine, const char16_t* database,
                                    std::uint32_t access) -> Handle {
            called();
            check(!machine && !database && access == ScManagerEnumerateService);
            return m_in.ConsumeBool() ? 0 : give(Kind::manager);
        };
        api.enumServicesStatusExW =
            [this](Handle manager, std::int32_t level, std::uint32_t type, std::uint32_t state,
                   std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t* bytesNeeded,
                   std::uint32_t* servicesReturned, std::uint32_t* resumeHandle,
                   const char16_t* group) -> std::int32_t {
            called();
            check(isOpen(manager, Kind::manager) && level == ScEnumProcessInfo &&
                  type == ServiceWin32 && state == ServiceStateAll && !group);
            check(bytesNeeded && servicesReturned && resumeHandle);
            check(buffer ? heap.roomOf(buffer) >= bufferSize : bufferSize == 0);
            if (!buffer) {
                *bytesNeeded = askedSize();
                return 0;
            }
            writeBytes(buffer, bufferSize);
            // Name addresses that point into the buffer, behind the records,
            // where the texts are.
            const auto records = std::uint32_t(bufferSize / ServiceRecordStride);
            for (std::size_t i = 0; i < records && !m_in.ConsumeBool(); ++i)
                writeAddress(buffer + i * ServiceRecordStride + ServiceRecordNameOffset, buffer,
                             bufferSize, records * ServiceRecordStride);
            *bytesNeeded = pickSize(bufferSize, bufferSize);
            *servicesReturned = pickSize(records, records);
            return m_in.ConsumeBool() ? 0 : 1;
        };
        api.closeServiceHandle = [this](Handle handle) -> std::int32_t {
            check(isOpen(handle, Kind::manager));
            open.erase(handle);
            maybeThrow();
            return 1;
        };
        return api;
    }

    TableFunction tableFunction()
    {
        return [this](void* table, std::uint32_t* size, std::int32_t order,
                      std::uint32_t family, std::int32_t tableClass,
                      std::uint32_t reserved) -> std::uint32_t {
            called();
            check(size && order == 0 && reserved == 0);
            check(family == AfInet || family == AfInet6);
            check(tableClass == TcpTableOwnerPidAll || tableClass == UdpTableOwnerPid);
            if (!table) {
                // The size query: a size, or at times a table with no rows.
                if (m_in.ConsumeIntegralInRange<int>(0, 7) == 7)
                    return NoError;
                *size = askedSize();
                return ErrorInsufficientBuffer;
            }
            const std::uint32_t room = *size;
            check(heap.roomOf(table) >= room);
            largestTableRoom = std::max<std::size_t>(largestTableRoom, room);
            writeBytes(static_cast<std::uint8_t*>(table), room);
            *size = pickSize(room, room);
            switch (m_in.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: return NoError;
            case 1: *size = askedSize(); return ErrorInsufficientBuffer;  // it grew meanwhile
            default: return m_in.ConsumeIntegral<std::uint32_t>();
            }
        };
    }

    std::function<IsUserAnAdminFn> isUserAnAdmin()
    {
        return [this]() -> std::int32_t {
            called();
            return m_in.ConsumeIntegral<std::int32_t>();
        };
    }

    void forget()
    {
        systemCalls = 0;
        expectedPath.reset();
        creationRead.clear();
        terminated.reset();
        largestTableRoom = 0;
    }

private:
    // Any bound function may turn out unresolvable when first called.
    void called()
    {
        ++systemCalls;
        maybeThrow();
    }
    void maybeThrow()
    {
        if (m_in.ConsumeIntegralInRange<int>(0, 31) == 31)
            throw NativeError("нет функции");
    }

    Handle give(Kind kind, std::uint32_t access = 0)
    {
        const Handle handle = m_next++;
        open[handle] = {kind, access};
        return handle;
    }
    bool isOpen(Handle handle, Kind kind) const
    {
        const auto found = open.find(handle);
        return found != open.end() && found->second.kind == kind;
    }
    bool isQueryable(Handle process) const
    {
        return isOpen(process, Kind::process) &&
               (open.at(process).access &
                (ProcessQueryLimitedInformation | ProcessQueryInformation)) != 0;
    }

    // Input bytes over the start of [at, at + room).
    void writeBytes(std::uint8_t* at, std::size_t room)
    {
        const auto count = m_in.ConsumeIntegralInRange<std::size_t>(0, room);
        const std::vector<std::uint8_t> bytes = m_in.ConsumeBytes<std::uint8_t>(count);
        if (!bytes.empty())
            std::memcpy(at, bytes.data(), bytes.size());
    }

    // An address into the block, `usual` bytes in unless the input picks
    // another offset (its very end included), or any address at all.
    void writeAddress(std::uint8_t* at, const std::uint8_t* block, std::size_t room,
                      std::size_t usual)
    {
        std::uintptr_t address = 0;
        if (!m_in.ConsumeBool())
            address = reinterpret_cast<std::uintptr_t>(block) +
                      (usual + m_in.ConsumeIntegralInRange<std::size_t>(0, room)) % (room + 1);
        else
            address = m_in.ConsumeIntegral<std::uintptr_t>();
        std::memcpy(at, &address, sizeof address);
    }

    // The size a function asks for: mostly a modest one, at times anything.
    std::uint32_t askedSize()
    {
        if (m_in.ConsumeIntegralInRange<int>(0, 7) == 7)
            return m_in.ConsumeIntegral<std::uint32_t>();
        return 4096 - m_in.ConsumeIntegralInRange<std::uint32_t>(0, 4096);
    }

    // A size a function reports: what it wrote, the room it had, a little more
    // than that, or anything.
    std::uint32_t pickSize(std::uint32_t written, std::uint32_t room)
    {
        switch (m_in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return written;
        case 1: return room;
        case 2: return room + m_in.ConsumeIntegralInRange<std::uint32_t>(1, 4096);
        default: return m_in.ConsumeIntegral<std::uint32_t>();
        }
    }

    FuzzedDataProvider& m_in;
    Handle m_next = 0x100;
    int m_listed = 0;
};

std::int64_t pickPid(FuzzedDataProvider& in)
{
    return in.ConsumeIntegralInRange<std::int64_t>(-2, std::int64_t(1) << 32);
}

void runOne(FuzzedDataProvider& in, Fakes& fakes)
{
    const bool withImageCheck = in.ConsumeBool();
    const ProcessApi api = fakes.processApi(withImageCheck);
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
    case 0: {
        if (in.ConsumeBool()) {
            for (const auto& [pid, name] : readProcessNames(api, fakes.heap))
                check(name.size() <= ProcessEntryNameUnits);
            break;
        }
        const ProcessList list = readProcessList(api, fakes.heap);
        for (const auto& [pid, name] : list.names) {
            check(name.size() <= ProcessEntryNameUnits);
            check(name.find(u'\0') == std::u16string::npos);
            check(list.parents.contains(pid));
        }
        break;
    }
    case 1: {
        const std::int64_t pid = pickPid(in);
        const std::optional<std::u16string> path = readProcessPath(api, fakes.heap, pid);
        check(path == fakes.expectedPath);
        break;
    }
    case 2: {
        const ProcessFacts facts = readProcessFacts(api, fakes.heap, pickPid(in));
        if (facts.commandLine)
            check(facts.commandLine->size() <= 0xFFFF / 2);
        if (facts.startTime)
            check(*facts.startTime != 0);
        break;
    }
    case 3: {
        const auto started = readProcessStartTime(api, fakes.heap, pickPid(in));
        if (started)
            check(*started != 0);
        break;
    }
    case 4: {
        const std::int64_t pid = pickPid(in);
        std::optional<std::uint64_t> expected;
        if (in.ConsumeBool()) {
            expected = in.ConsumeIntegral<std::uint64_t>();
            fakes.preferredCreation = *expected;
        }
        const TerminateOutcome outcome = terminateProcess(api, fakes.heap, pid, expected);
        const bool nameable = pid > 4 && pid <= std::int64_t(0xFFFFFFFF);
        check((outcome == TerminateOutcome::refused) == !nameable);
        if (!nameable)
            check(fakes.systemCalls == 0);
        // Ended only through the handle whose start time matched.
        if (fakes.terminated && expected) {
            const auto read = fakes.creationRead.find(*fakes.terminated);
            check(read != fakes.creationRead.end() && read->second == *expected);
        }
        if (outcome == TerminateOutcome::terminated)
            check(fakes.terminated.has_value());
        if (outcome == TerminateOutcome::notSameProcess)
            check(!fakes.terminated);
        break;
    }
    case 5: {
        const ServicesByPid services = readServicesByPid(fakes.serviceApi(), fakes.heap);
        for (const auto& [pid, names] : services) {
            check(pid != 0 && !names.empty());
            for (const std::u16string& name : names)
                check(name.find(u'\0') == std::u16string::npos);
        }
        break;
    }
    case 6: {
        const bool tcp = in.ConsumeBool();
        const bool v6 = in.ConsumeBool();
        const auto bytes =
            fetchTable(fakes.tableFunction(), v6 ? AfInet6 : AfInet,
                       tcp ? TcpTableOwnerPidAll : UdpTableOwnerPid, fakes.heap);
        if (bytes) {
            check(bytes->size() <= fakes.largestTableRoom);
            const auto rows = tcp ? (v6 ? parseTcpV6(*bytes) : parseTcpV4(*bytes))
                                  : (v6 ? parseUdpV6(*bytes) : parseUdpV4(*bytes));
            for (const RawSocketRow& row : rows)
                check(row.isTcp == tcp && row.isIpV6 == v6);
        }
        break;
    }
    case 7: {
        const SocketTables tables =
            readSocketTables(fakes.tableFunction(), fakes.tableFunction(), fakes.heap);
        check(tables.unreadTables.size() <= SocketTableCount);
        check(std::is_sorted(tables.unreadTables.begin(), tables.unreadTables.end()));
        check(std::adjacent_find(tables.unreadTables.begin(), tables.unreadTables.end()) ==
              tables.unreadTables.end());
        break;
    }
    default:
        isElevated(fakes.isUserAnAdmin());
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    Fakes fakes(in);
    for (int op = 0; op < 8 && in.remaining_bytes() > 0; ++op) {
        fakes.forget();
        try {
            runOne(in, fakes);
        } catch (const NativeError&) {
            // The documented failure; what follows shows nothing leaked on its way.
        }
        check(fakes.open.empty());
        check(fakes.heap.blocks.empty());
    }
    return 0;
}
