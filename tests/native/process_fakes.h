// SPDX-License-Identifier: MIT
#pragma once

// Fake system functions for the process and service logic: they answer from
// plain data, check the arguments the logic passes, and keep a ledger of the
// handles and native blocks given out, so a test can see that all came back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "native/process_info_p.h"

namespace tavrel::native::fakes {

// Builds the ProcessApi and ServiceApi tables the logic runs on, with lambdas that read and write
// the fields of one fixture object. A test sets the fields, runs the logic with a table, then
// reads back the recorded calls, sizes and handles. The lambdas hold the fixture's address and
// look at its fields when called, so a field changed after the table was made still counts, and
// the table must not outlive the fixture. Handles of both tables come from one ledger and native
// blocks from a heap that counts those still out; expectAllReleased checks the two once the logic
// is done. Counters and the list cursor carry over from call to call within a test.
class CountingHeap final : public NativeHeap {
public:
    void* allocate(std::size_t bytes) override
    {
        // With failAfter at 2, two allocations succeed and count it down to 0; the third throws,
        // and so do later ones, as 0 stays 0. The throw comes before live is raised, so a failed
        // allocation leaves nothing to release.
        if (failAfter == 0)
            throw NativeError("нет памяти");
        if (failAfter > 0)
            --failAfter;
        ++live;
        // The block is zero-filled. A request for 0 bytes takes 1, because calloc may answer a
        // size of 0 with null.
        return std::calloc(bytes == 0 ? 1 : bytes, 1);
    }
    void release(void* block) noexcept override
    {
        // A null block lowers the count too, though free ignores it, so releasing null would leave
        // live one below the blocks really out.
        --live;
        std::free(block);
    }

    int live = 0;
    int failAfter = -1;  // allocations that succeed before one fails; -1 never
};

struct FakeProcess {
    std::uint32_t pid;
    std::u16string name;  // written as it is, cut at 260 units, zero-terminated when shorter
    std::uint32_t parentPid = 0;
};

struct FakeAccount {
    std::u16string domain;
    std::u16string name;
};

// S-1-5-21-1-2-3-1001: a domain user.
inline std::vector<std::uint8_t> domainUserSid()
{
    // Revision 1, five sub-authorities, then the authority 5 in six bytes with the highest first.
    // The sub-authorities follow with the lowest byte first, so 1001 (0x3E9) becomes E9 03 00 00.
    // The whole is 8 + 5 * 4 = 28 bytes.
    std::vector<std::uint8_t> sid = {1, 5, 0, 0, 0, 0, 0, 5};
    for (std::uint32_t sub : {21u, 1u, 2u, 3u, 1001u})
        for (int i = 0; i < 4; ++i)
            sid.push_back(std::uint8_t(sub >> (8 * i)));
    return sid;
}

struct FakeService {
    // Only the address is held, so the text must live as long as the service list is used; a
    // literal does.
    const char16_t* name;  // null writes a null name address
    std::uint32_t pid;
};

// The handles the fakes gave out and not yet had back.
struct HandleLedger {
    Handle give()
    {
        // Numbers rise from 0x40 and are not used again, so a handle already closed cannot pass
        // for a newer one, and none is 0, the answer of a failed open.
        open.insert(next);
        return next++;
    }
    // The set's erase tells how many it removed: 1 for an open handle, 0 for one unknown or closed
    // before.
    std::int32_t close(Handle handle) { return open.erase(handle) == 1 ? 1 : 0; }

    std::set<Handle> open;
    // Filled by the close functions of the two tables, not by close() here. It also keeps the
    // handles whose close failed, so a double close shows up as a repeated entry.
    std::vector<Handle> closed;
    Handle next = 0x40;
};

inline void writeU32(std::uint8_t* at, std::uint32_t value)
{
    // Copied bytewise because the offsets into a byte buffer need not be aligned for a 32-bit
    // access.
    std::memcpy(at, &value, sizeof value);
}

inline std::uint32_t readU32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Records then texts, as the service manager lays them out.
inline std::vector<std::uint8_t> serviceBuffer(const std::vector<FakeService>& services,
                                               std::uint8_t* base)
{
    // The size is one record per service plus each name with its terminator, in bytes: "ab" adds
    // (2 + 1) * 2 = 6, a null name adds nothing.
    std::size_t size = services.size() * ServiceRecordStride;
    for (const FakeService& service : services)
        size += service.name ? (std::char_traits<char16_t>::length(service.name) + 1) * 2 : 0;
    std::vector<std::uint8_t> bytes(size);
    // Without a base there is nowhere for the name addresses to point; the zeroed bytes serve only
    // to tell the size.
    if (!base)
        return bytes;
    std::size_t text = services.size() * ServiceRecordStride;
    for (std::size_t i = 0; i < services.size(); ++i) {
        std::uint8_t* record = bytes.data() + i * ServiceRecordStride;
        std::uintptr_t address = 0;
        if (services[i].name) {
            // The address points into the caller's buffer at base, not into this vector, so it
            // holds only once the bytes are copied to base. With two services, the first named
            // "ab", the texts start at 2 * ServiceRecordStride and 6 bytes after that.
            address = reinterpret_cast<std::uintptr_t>(base + text);
            const std::size_t length = (std::char_traits<char16_t>::length(services[i].name) + 1) * 2;
            std::memcpy(bytes.data() + text, services[i].name, length);
            text += length;
        }
        std::memcpy(record + ServiceRecordNameOffset, &address, sizeof address);
        writeU32(record + ServiceRecordPidOffset, services[i].pid);
    }
    return bytes;
}

// The fakes' data is public so that case tables can arrange it.
class ProcessInfoTest : public ::testing::Test {
public:
    ProcessApi processApi()
    {
        ProcessApi api;
        api.createToolhelp32Snapshot = [this](std::uint32_t flags, std::uint32_t pid) -> Handle {
            ++systemCalls;
            EXPECT_EQ(flags, 2u);
            EXPECT_EQ(pid, 0u);
            // A snapshotResult is returned as it is and not entered in the ledger, so closing it
            // would fail and be seen in handles.closed.
            return snapshotResult ? *snapshotResult : handles.give();
        };
        // One body serves both functions of the walk. They share the cursor and differ only in
        // that the first rewinds it, so two walks cannot run interleaved.
        auto walk = [this](bool first) {
            return [this, first](Handle snapshot, void* entry) -> std::int32_t {
                ++systemCalls;
                EXPECT_TRUE(handles.open.contains(snapshot));
                auto* bytes = static_cast<std::uint8_t*>(entry);
                // The caller must have put the entry's size in its first four bytes, and it must
                // still be there on the later calls.
                EXPECT_EQ(readU32(bytes), ProcessEntrySize);
                if (first)
                    cursor = 0;
                // The cursor is the index of the entry about to be given: 0 throws from the first
                // call, and processes.size() throws from the call that would have ended the list.
                // This test must stay ahead of the end check for the latter to work.
                if (cursor == throwAtEntry)
                    throw NativeError("сбой");
                if (cursor >= processes.size())
                    return 0;
                const FakeProcess& process = processes[cursor++];
                writeU32(bytes + ProcessEntryPidOffset, process.pid);
                writeU32(bytes + ProcessEntryParentOffset, process.parentPid);
                // A name of 300 units is cut to 260 and gets no zero; one of 3 units gets a zero
                // at unit 3, and what lies behind it is left alone. A reader must stop at the zero
                // or at 260 units, whichever comes first.
                const std::size_t units = std::min<std::size_t>(process.name.size(), 260);
                std::memcpy(bytes + ProcessEntryNameOffset, process.name.data(), units * 2);
                if (units < 260)
                    std::memset(bytes + ProcessEntryNameOffset + units * 2, 0, 2);
                return 1;
            };
        };
        api.process32FirstW = walk(true);
        api.process32NextW = walk(false);
        api.openProcess = [this](std::uint32_t access, std::int32_t inherit,
                                 std::uint32_t pid) -> Handle {
            ++systemCalls;
            EXPECT_EQ(inherit, 0);
            // Recorded before the outcome is chosen, so refused opens are listed as well.
            openedWith.push_back({access, pid});
            return openSucceeds ? handles.give() : 0;
        };
        api.queryFullProcessImageNameW = [this](Handle process, std::uint32_t flags,
                                                char16_t* buffer, std::uint32_t* size) {
            ++systemCalls;
            EXPECT_TRUE(handles.open.contains(process));
            EXPECT_EQ(flags, 0u);
            EXPECT_EQ(*size, 32768u);
            if (queryThrows)
                throw NativeError("сбой");
            if (!imagePath)
                return 0;
            // The path must fit the 32768 units checked above, as nothing cuts it here.
            std::memcpy(buffer, imagePath->data(), imagePath->size() * 2);
            // No zero after the path: its length comes from the size cell alone.
            for (std::size_t i = imagePath->size(); i < imagePath->size() + 8 && i < 32768; ++i)
                buffer[i] = u'x';
            *size = static_cast<std::uint32_t>(imagePath->size());
            return 1;
        };
        api.closeHandle = [this](Handle handle) {
            // Closing is recorded but not counted in systemCalls.
            handles.closed.push_back(handle);
            return handles.close(handle);
        };
        api.terminateProcess = [this](Handle process, std::uint32_t exitCode) -> std::int32_t {
            ++systemCalls;
            calls.push_back("TerminateProcess");
            EXPECT_TRUE(handles.open.contains(process));
            usedHandles.push_back(process);
            EXPECT_EQ(exitCode, 1u);
            // The call and its handle are already recorded here, so a test can see that the
            // function was reached even when it throws.
            if (terminateThrows)
                throw NativeError("сбой");
            return terminateSucceeds ? 1 : 0;
        };
        api.getLastError = [this] { return lastError; };
        api.getProcessTimes = [this](Handle process, void* creation, void* exit, void* kernel,
                                     void* user) -> std::int32_t {
            ++systemCalls;
            calls.push_back("GetProcessTimes");
            EXPECT_TRUE(handles.open.contains(process));
            usedHandles.push_back(process);
            throwIfAsked("GetProcessTimes");
            if (!startTime)
                return 0;
            // The time is written as two 32-bit halves, the low one first: 0x100000002 gives 2,
            // then 1.
            const std::uint32_t halves[2] = {std::uint32_t(*startTime),
                                             std::uint32_t(*startTime >> 32)};
            std::memcpy(creation, halves, sizeof halves);
            // The other three times get a pattern of their own, so logic that reads the wrong one
            // ends up with a wrong start time. All three must point to 8 writable bytes.
            for (void* other : {exit, kernel, user})
                std::memset(other, 0x11, 8);
            return 1;
        };
        api.ntQueryInformationProcess = [this](Handle process, std::int32_t infoClass, void* info,
                                               std::uint32_t length,
                                               std::uint32_t* returnLength) -> std::int32_t {
            ++systemCalls;
            calls.push_back("NtQueryInformationProcess");
            EXPECT_TRUE(handles.open.contains(process));
            usedHandles.push_back(process);
            EXPECT_EQ(infoClass, 60);
            EXPECT_NE(returnLength, nullptr);
            // Each size offered is kept, so a test can follow how the caller's buffer grows from
            // try to try.
            commandLineSizes.push_back(length);
            throwIfAsked("NtQueryInformationProcess");
            if (!commandLine)
                return commandLineStatus;
            const std::size_t bytes = commandLine->size() * 2;
            // A header of 16 bytes, the text, and 2 bytes more. The default command line has 28
            // units, so 16 + 56 + 2 = 74; a block of just 74 is accepted.
            const auto needed = std::uint32_t(16 + bytes + 2);
            if (length < needed) {
                // The size reported may be a wrong one, as a test asks.
                *returnLength = commandLineNeeded ? commandLineNeeded(length) : needed;
                return std::int32_t(0xC0000004);
            }
            auto* block = static_cast<std::uint8_t*>(info);
            // The length is in bytes, without a terminator, in a 16-bit field: 32767 units are the
            // most it can hold, and 32768 would wrap to 0.
            const auto lengthField = std::uint16_t(bytes);
            std::memcpy(block, &lengthField, 2);
            // The text address normally points 16 bytes into the same block. With
            // commandLineOutside it points elsewhere and no text is copied, which gives the logic
            // a block whose text is not its own.
            std::uint8_t* text = commandLineOutside ? commandLineOutside : block + 16;
            std::memcpy(block + 8, &text, sizeof text);
            if (!commandLineOutside)
                std::memcpy(text, commandLine->data(), bytes);
            *returnLength = needed;
            return 0;
        };
        api.openProcessToken = [this](Handle process, std::uint32_t access,
                                      Handle* token) -> std::int32_t {
            ++systemCalls;
            calls.push_back("OpenProcessToken");
            EXPECT_TRUE(handles.open.contains(process));
            usedHandles.push_back(process);
            EXPECT_EQ(access, 8u);
            throwIfAsked("OpenProcessToken");
            if (!tokenOpens)
                return 0;
            *token = handles.give();
            // Tokens come from the same ledger as process handles, so one left open fails
            // expectAllReleased. The list lets GetTokenInformation check that it was given the
            // newest.
            tokens.push_back(*token);
            return 1;
        };
        api.getTokenInformation = [this](Handle token, std::int32_t infoClass, void* info,
                                         std::uint32_t length,
                                         std::uint32_t* returnLength) -> std::int32_t {
            ++systemCalls;
            calls.push_back("GetTokenInformation");
            EXPECT_TRUE(handles.open.contains(token));
            EXPECT_FALSE(tokens.empty());
            // A failed EXPECT does not end the lambda, so back() is kept from running on an empty
            // list.
            EXPECT_EQ(token, tokens.empty() ? 0 : tokens.back());
            EXPECT_EQ(infoClass, 1);
            tokenInfoSizes.push_back(length);
            throwIfAsked("GetTokenInformation");
            // The default SID needs 16 + 28 = 44 bytes. A tokenInfoNeeded that answers with more
            // than it was given makes every try fail; one that answers with less lets a block too
            // small for the SID succeed.
            const std::uint32_t needed = tokenInfoNeeded
                                             ? tokenInfoNeeded(length)
                                             : std::uint32_t(16 + sid.size());
            *returnLength = needed;
            if (length < needed)
                return 0;
            auto* block = static_cast<std::uint8_t*>(info);
            // The block opens with the SID's address. sidAt replaces that address and leaves the
            // SID out; sidOffset moves both within the block.
            const std::uint8_t* address = sidAt ? sidAt : block + sidOffset;
            std::memcpy(block, &address, sizeof address);
            // The copy is cut at the block's end: with 44 bytes and an offset of 30, only 14 are
            // written. From an offset of 44 on nothing is, and the test also keeps length -
            // sidOffset from wrapping, though the address still points there.
            if (!sidAt && sidOffset < length)
                std::memcpy(block + sidOffset, sid.data(),
                            std::min<std::size_t>(sid.size(), length - sidOffset));
            return 1;
        };
        api.lookupAccountSidW = [this](const char16_t* system, const void* sidArgument,
                                       char16_t* name, std::uint32_t* nameUnits, char16_t* domain,
                                       std::uint32_t* domainUnits,
                                       std::int32_t* use) -> std::int32_t {
            ++systemCalls;
            calls.push_back("LookupAccountSidW");
            EXPECT_EQ(system, nullptr);
            EXPECT_EQ(std::memcmp(sidArgument, sid.data(), sid.size()), 0);
            EXPECT_NE(use, nullptr);
            // Taken before the sizes are overwritten below, so these are the sizes the caller
            // offered.
            lookupSizes.push_back({*nameUnits, *domainUnits});
            throwIfAsked("LookupAccountSidW");
            if (!account)
                return 0;  // an unknown SID: the sizes stay as they were
            // The sizes asked for include the terminator, 6 for "alice" and 8 for "CONTOSO"; after
            // success the cells hold 5 and 7.
            std::uint32_t nameNeeded = std::uint32_t(account->name.size() + 1);
            std::uint32_t domainNeeded = std::uint32_t(account->domain.size() + 1);
            // The name needs one unit more than whatever was offered, so no try succeeds and a
            // caller that retries must limit its tries.
            if (lookupNeverSettles) {
                nameNeeded = *nameUnits + 1;
                domainNeeded = *domainUnits;
            }
            // One buffer too small fails the call, and both sizes are then reported.
            if (*nameUnits < nameNeeded || *domainUnits < domainNeeded) {
                *nameUnits = nameNeeded;
                *domainUnits = domainNeeded;
                return 0;
            }
            std::memcpy(name, account->name.c_str(), nameNeeded * 2);
            std::memcpy(domain, account->domain.c_str(), domainNeeded * 2);
            *nameUnits = nameNeeded - 1;
            *domainUnits = domainNeeded - 1;
            *use = 1;
            return 1;
        };
        api.isImageDeleted = [this](Handle process) {
            EXPECT_TRUE(handles.open.contains(process));
            // This one leaves its mark only in usedHandles, not in calls or systemCalls.
            usedHandles.push_back(process);
            return imageDeleted;
        };
        return api;
    }

    void throwIfAsked(const char* function)
    {
        // Compares with the names as they are pushed to calls. Only the functions that call this
        // heed throwIn; the process walk, the image path query and TerminateProcess have throw
        // settings of their own.
        if (throwIn == function)
            throw NativeError("сбой");
    }

    ServiceApi serviceApi()
    {
        ServiceApi api;
        api.openSCManagerW = [this](const char16_t* machine, const char16_t* database,
                                    std::uint32_t access) -> Handle {
            ++systemCalls;
            EXPECT_EQ(machine, nullptr);
            EXPECT_EQ(database, nullptr);
            EXPECT_EQ(access, 4u);
            // The same switch as for openProcess, so a test that clears it refuses both.
            return openSucceeds ? handles.give() : 0;
        };
        api.enumServicesStatusExW =
            [this](Handle manager, std::int32_t level, std::uint32_t type, std::uint32_t state,
                   std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t* bytesNeeded,
                   std::uint32_t* servicesReturned, std::uint32_t* resumeHandle,
                   const char16_t* group) -> std::int32_t {
            // Enumerations are counted here and not in systemCalls. Numbering starts at 1, so the
            // default 0 of enumThrowsAtCall matches no call.
            ++enumCalls;
            EXPECT_TRUE(handles.open.contains(manager));
            EXPECT_EQ(level, 0);
            EXPECT_EQ(type, 0x30u);
            EXPECT_EQ(state, 3u);
            EXPECT_EQ(group, nullptr);
            EXPECT_NE(resumeHandle, nullptr);
            if (enumThrowsAtCall == enumCalls)
                throw NativeError("сбой");
            // Only the first call asks for the size; every call starts the list anew.
            EXPECT_EQ(buffer == nullptr, enumCalls == 1);
            EXPECT_EQ(*resumeHandle, 0u);
            // Worked out before later() runs, so the size does not cover services that start after
            // this call.
            const std::uint32_t needed =
                reportedSize ? *reportedSize : std::uint32_t(serviceBuffer(services, nullptr).size());
            const auto later = [this] {
                // With the value 1, the first call reports the size of the old list and the list
                // then grows. A second call with just that size is too small, fails, and reports
                // the larger one.
                if (servicesStartingAfterCall && *servicesStartingAfterCall == enumCalls)
                    services.insert(services.end(), startingServices.begin(), startingServices.end());
            };
            if (!buffer || bufferSize < needed) {
                if (!buffer)
                    EXPECT_EQ(bufferSize, 0u);
                *bytesNeeded = needed;
                later();
                return 0;
            }
            const std::vector<std::uint8_t> bytes = serviceBuffer(services, buffer);
            // A reportedSize below the real one lets a small buffer through; the copy then stops
            // at its end, while the records may still name addresses past it.
            std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), bufferSize));
            *servicesReturned = reportedCount ? *reportedCount : std::uint32_t(services.size());
            later();
            // Applies to any call whose buffer was large enough, whatever its number; the records
            // and the count are written even when it reports failure.
            return secondEnumSucceeds ? 1 : 0;
        };
        api.closeServiceHandle = [this](Handle handle) {
            handles.closed.push_back(handle);
            return handles.close(handle);
        };
        return api;
    }

    // Call it after the logic's owners of handles and blocks are gone; what they still hold counts
    // as not released.
    void expectAllReleased()
    {
        EXPECT_TRUE(handles.open.empty());
        EXPECT_EQ(heap.live, 0);
    }

    CountingHeap heap;
    HandleLedger handles;
    int systemCalls = 0;

    std::optional<Handle> snapshotResult;
    std::vector<FakeProcess> processes;
    std::size_t cursor = 0;
    std::size_t throwAtEntry = std::numeric_limits<std::size_t>::max();

    bool openSucceeds = true;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> openedWith;  // access, pid
    // Unset makes the query fail; an empty path succeeds with size 0.
    std::optional<std::u16string> imagePath;
    bool queryThrows = false;
    bool terminateSucceeds = true;
    bool terminateThrows = false;

    // Facts and termination.
    std::vector<std::string> calls;         // the fact and termination functions, in order
    std::vector<Handle> usedHandles;        // the process handles they were given
    std::string throwIn;                    // the function that throws NativeError
    std::uint32_t lastError = 87;
    std::optional<std::uint64_t> startTime = 133'000'000'000'000'000;
    std::optional<std::u16string> commandLine = u"C:\\Tools\\app.exe --port 8080";
    std::int32_t commandLineStatus = std::int32_t(0xC0000022);  // when there is none
    std::function<std::uint32_t(std::uint32_t given)> commandLineNeeded;  // the size reported
    std::uint8_t* commandLineOutside = nullptr;
    std::vector<std::uint32_t> commandLineSizes;
    bool tokenOpens = true;
    std::vector<Handle> tokens;
    // Both the token's answer and the check in LookupAccountSidW use it, so a changed SID stays
    // consistent between them.
    std::vector<std::uint8_t> sid = domainUserSid();
    const std::uint8_t* sidAt = nullptr;  // a SID address other than the block's own
    std::size_t sidOffset = 16;           // where in the block the SID is written
    std::function<std::uint32_t(std::uint32_t given)> tokenInfoNeeded;
    std::vector<std::uint32_t> tokenInfoSizes;
    std::optional<FakeAccount> account = FakeAccount{u"CONTOSO", u"alice"};
    bool lookupNeverSettles = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lookupSizes;  // name, domain room
    bool imageDeleted = false;

    std::vector<FakeService> services;
    int enumCalls = 0;
    int enumThrowsAtCall = 0;
    bool secondEnumSucceeds = true;
    // Services that start right after the call of that number returns.
    std::optional<int> servicesStartingAfterCall;
    std::vector<FakeService> startingServices;
    std::optional<std::uint32_t> reportedSize;
    std::optional<std::uint32_t> reportedCount;
};

}  // namespace tavrel::native::fakes
