// SPDX-License-Identifier: MIT
// What a process handle tells beyond the image path: the command line, the
// user, the start time; and the termination that checks the start time first.

#include <algorithm>

#include "process_info_p.h"

namespace tavrel::native {

namespace {

constexpr std::uint32_t TerminateExitCode = 1;

// Most command lines fit the first buffer. A UNICODE_STRING counts its bytes
// in 16 bits, so no answer needs more than its header and 64 KiB of text.
constexpr std::uint32_t CommandLineFirstSize = 4096;
constexpr std::uint32_t CommandLineMaxSize = UnicodeStringSize + 65536;

// A TOKEN_USER with the longest SID (15 sub-authorities) takes 84 bytes.
constexpr std::uint32_t TokenUserFirstSize = 128;
constexpr std::uint32_t TokenUserMaxSize = 4096;
constexpr std::size_t SidHeaderSize = 8;  // revision, count, 6-byte authority
constexpr std::size_t SidMaxSubAuthorities = 15;

constexpr std::uint32_t AccountFirstUnits = 256;
constexpr std::uint32_t AccountMaxUnits = 32768;

std::uint32_t readCell(const NativeBlock& cell)
{
    return readU32(cell.data());
}

void writeCell(const NativeBlock& cell, std::uint32_t value)
{
    std::memcpy(cell.data(), &value, sizeof value);
}

// Whether `length` bytes at `address` lie inside the block.
bool inside(const NativeBlock& block, std::uintptr_t address, std::size_t length)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(block.data());
    return address >= begin && address - begin <= block.size() &&
           length <= block.size() - (address - begin);
}

std::u16string unitsAt(const std::uint8_t* bytes, std::size_t units)
{
    std::u16string text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i)
        text.push_back(readUnit(bytes + 2 * i));
    return text;
}

// The text of the UNICODE_STRING at the start of the block. Its buffer lies
// behind the header in the same block; an address elsewhere is a broken
// answer, never a read of memory that is not ours.
std::optional<std::u16string> readUnicodeString(const NativeBlock& block)
{
    const std::size_t bytes = readU16(block.data());
    if (bytes == 0)
        return std::u16string();
    const std::uintptr_t address = readAddress(block.data() + UnicodeStringBufferOffset);
    if (!inside(block, address, bytes))
        return std::nullopt;
    const auto begin = reinterpret_cast<std::uintptr_t>(block.data());
    return unitsAt(block.data() + (address - begin), bytes / 2);
}

// The SID a TOKEN_USER points to, when all of it lies inside the block.
const std::uint8_t* tokenUserSid(const NativeBlock& block)
{
    const std::uintptr_t address = readAddress(block.data() + TokenUserSidOffset);
    if (!inside(block, address, SidHeaderSize))
        return nullptr;
    const auto* sid = block.data() + (address - reinterpret_cast<std::uintptr_t>(block.data()));
    const std::size_t subAuthorities = sid[1];
    if (subAuthorities > SidMaxSubAuthorities ||
        !inside(block, address, SidHeaderSize + 4 * subAuthorities))
        return nullptr;
    return sid;
}

std::optional<std::u16string> lookupAccount(const ProcessApi& api, NativeHeap& heap,
                                            const std::uint8_t* sid)
{
    NativeBlock nameCell(heap, sizeof(std::uint32_t));
    NativeBlock domainCell(heap, sizeof(std::uint32_t));
    NativeBlock useCell(heap, sizeof(std::int32_t));
    std::uint32_t nameRoom = AccountFirstUnits;
    std::uint32_t domainRoom = AccountFirstUnits;
    for (int call = 0; call < MaxSizeCalls; ++call) {
        NativeBlock name(heap, nameRoom * sizeof(char16_t));
        NativeBlock domain(heap, domainRoom * sizeof(char16_t));
        writeCell(nameCell, nameRoom);
        writeCell(domainCell, domainRoom);
        if (api.lookupAccountSidW(nullptr, sid, reinterpret_cast<char16_t*>(name.data()),
                                  reinterpret_cast<std::uint32_t*>(nameCell.data()),
                                  reinterpret_cast<char16_t*>(domain.data()),
                                  reinterpret_cast<std::uint32_t*>(domainCell.data()),
                                  reinterpret_cast<std::int32_t*>(useCell.data())) != 0) {
            // On success the cells hold the lengths without the zero; a length
            // past the room is a broken answer and is cut to the room.
            const std::u16string account =
                unitsAt(name.data(), std::min(readCell(nameCell), nameRoom));
            const std::u16string authority =
                unitsAt(domain.data(), std::min(readCell(domainCell), domainRoom));
            return authority.empty() ? account : authority + u'\\' + account;
        }
        // Only a call that asked for more room is worth another; an unknown
        // SID or any other refusal is final.
        const std::uint32_t nameNeeded = readCell(nameCell);
        const std::uint32_t domainNeeded = readCell(domainCell);
        if ((nameNeeded <= nameRoom && domainNeeded <= domainRoom) ||
            nameNeeded > AccountMaxUnits || domainNeeded > AccountMaxUnits)
            return std::nullopt;
        nameRoom = std::max(nameRoom, nameNeeded);
        domainRoom = std::max(domainRoom, domainNeeded);
    }
    return std::nullopt;
}

Handle openForQuery(const ProcessApi& api, std::int64_t pid)
{
    return api.openProcess(ProcessQueryLimitedInformation, 0, static_cast<std::uint32_t>(pid));
}

}  // namespace

std::optional<std::u16string> readCommandLine(const ProcessApi& api, NativeHeap& heap,
                                              Handle process)
{
    NativeBlock returnCell(heap, sizeof(std::uint32_t));
    std::uint32_t size = CommandLineFirstSize;
    for (int call = 0; call < MaxSizeCalls; ++call) {
        NativeBlock buffer(heap, size);
        const std::int32_t status =
            api.ntQueryInformationProcess(process, ProcessCommandLineInformation, buffer.data(),
                                          size, reinterpret_cast<std::uint32_t*>(returnCell.data()));
        if (status >= 0)
            return readUnicodeString(buffer);
        const std::uint32_t needed = readCell(returnCell);
        if (status != StatusInfoLengthMismatch || needed <= size || needed > CommandLineMaxSize)
            return std::nullopt;
        size = needed;
    }
    return std::nullopt;
}

std::optional<std::u16string> readProcessUser(const ProcessApi& api, NativeHeap& heap,
                                              Handle process)
{
    NativeBlock tokenCell(heap, sizeof(Handle));
    auto* tokenOut = reinterpret_cast<Handle*>(tokenCell.data());
    if (api.openProcessToken(process, TokenQuery, tokenOut) == 0 || *tokenOut == 0)
        return std::nullopt;
    HandleGuard<CloseHandleFn> tokenGuard(api.closeHandle, *tokenOut);

    NativeBlock returnCell(heap, sizeof(std::uint32_t));
    std::uint32_t size = TokenUserFirstSize;
    for (int call = 0; call < MaxSizeCalls; ++call) {
        NativeBlock info(heap, size);
        if (api.getTokenInformation(*tokenOut, TokenUserClass, info.data(), size,
                                    reinterpret_cast<std::uint32_t*>(returnCell.data())) != 0) {
            const std::uint8_t* sid = tokenUserSid(info);
            if (!sid)
                return std::nullopt;
            return lookupAccount(api, heap, sid);
        }
        const std::uint32_t needed = readCell(returnCell);
        if (needed <= size || needed > TokenUserMaxSize)
            return std::nullopt;
        size = needed;
    }
    return std::nullopt;
}

std::optional<std::u16string> readUnixUserName(const ProcessApi& api, NativeHeap& heap,
                                               std::uint32_t uid)
{
    // S-1-22-1-<uid>: the SID a system that maps Unix users to accounts gives
    // them (our Linux layer's tokens carry it). Windows knows no such SID and
    // refuses it, as it would any unknown one.
    constexpr std::uint8_t UnixSidHeader[SidHeaderSize] = {1, 2, 0, 0, 0, 0, 0, 22};
    constexpr std::uint32_t UnixUserSubAuthority = 1;
    NativeBlock sid(heap, SidHeaderSize + 2 * sizeof(std::uint32_t));
    std::memcpy(sid.data(), UnixSidHeader, SidHeaderSize);
    const std::uint32_t subAuthorities[2] = {UnixUserSubAuthority, uid};
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t b = 0; b < 4; ++b)
            sid.data()[SidHeaderSize + 4 * i + b] = std::uint8_t(subAuthorities[i] >> (8 * b));
    }
    return lookupAccount(api, heap, sid.data());
}

std::optional<std::uint64_t> readStartTime(const ProcessApi& api, NativeHeap& heap, Handle process)
{
    NativeBlock times(heap, 4 * FileTimeSize);
    std::uint8_t* at = times.data();
    if (api.getProcessTimes(process, at, at + FileTimeSize, at + 2 * FileTimeSize,
                            at + 3 * FileTimeSize) == 0)
        return std::nullopt;
    const std::uint64_t creation = readU32(at) | std::uint64_t(readU32(at + 4)) << 32;
    // The idle process and the system's own report no start.
    if (creation == 0)
        return std::nullopt;
    return creation;
}

ProcessFacts readProcessFacts(const ProcessApi& api, NativeHeap& heap, std::int64_t pid)
{
    ProcessFacts facts;
    if (!fitsPid(pid))
        return facts;
    const Handle process = openForQuery(api, pid);
    if (process == 0)
        return facts;
    HandleGuard<CloseHandleFn> processGuard(api.closeHandle, process);
    facts.startTime = readStartTime(api, heap, process);
    facts.commandLine = readCommandLine(api, heap, process);
    facts.user = readProcessUser(api, heap, process);
    if (api.isImageDeleted)
        facts.imageDeleted = api.isImageDeleted(process);
    return facts;
}

std::optional<std::uint64_t> readProcessStartTime(const ProcessApi& api, NativeHeap& heap,
                                                  std::int64_t pid)
{
    if (!fitsPid(pid))
        return std::nullopt;
    const Handle process = openForQuery(api, pid);
    if (process == 0)
        return std::nullopt;
    HandleGuard<CloseHandleFn> processGuard(api.closeHandle, process);
    return readStartTime(api, heap, process);
}

TerminateOutcome terminateProcess(const ProcessApi& api, NativeHeap& heap, std::int64_t pid,
                                  std::optional<std::uint64_t> expectedStartTime)
{
    if (!fitsPid(pid) || isSystemPid(pid))
        return TerminateOutcome::refused;
    // One handle for the check and the end: the process that was checked is
    // the process that is ended, whatever happens to its pid meanwhile.
    const Handle process = api.openProcess(ProcessTerminate | ProcessQueryLimitedInformation, 0,
                                           static_cast<std::uint32_t>(pid));
    if (process == 0) {
        // The system's answer for a pid that names no process.
        return api.getLastError() == ErrorInvalidParameter ? TerminateOutcome::notFound
                                                            : TerminateOutcome::accessDenied;
    }
    HandleGuard<CloseHandleFn> processGuard(api.closeHandle, process);
    if (expectedStartTime) {
        const std::optional<std::uint64_t> startTime = readStartTime(api, heap, process);
        // A process whose start cannot be read cannot be told apart from
        // another one under its pid: it is not ended.
        if (!startTime)
            return TerminateOutcome::accessDenied;
        if (*startTime != *expectedStartTime)
            return TerminateOutcome::notSameProcess;
    }
    return api.terminateProcess(process, TerminateExitCode) != 0 ? TerminateOutcome::terminated
                                                                 : TerminateOutcome::accessDenied;
}

}  // namespace tavrel::native
