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
#include <set>
#include <vector>

#include "native/process_info_p.h"

namespace tavrel::native::fakes {

class CountingHeap final : public NativeHeap {
public:
    void* allocate(std::size_t bytes) override
    {
        if (failAfter == 0)
            throw NativeError("нет памяти");
        if (failAfter > 0)
            --failAfter;
        ++live;
        return std::calloc(bytes == 0 ? 1 : bytes, 1);
    }
    void release(void* block) noexcept override
    {
        --live;
        std::free(block);
    }

    int live = 0;
    int failAfter = -1;  // allocations that succeed before one fails; -1 never
};

struct FakeProcess {
    std::uint32_t pid;
    std::u16string name;  // written as it is, cut at 260 units, zero-terminated when shorter
};

struct FakeService {
    const char16_t* name;  // null writes a null name address
    std::uint32_t pid;
};

// The handles the fakes gave out and not yet had back.
struct HandleLedger {
    Handle give()
    {
        open.insert(next);
        return next++;
    }
    std::int32_t close(Handle handle) { return open.erase(handle) == 1 ? 1 : 0; }

    std::set<Handle> open;
    std::vector<Handle> closed;
    Handle next = 0x40;
};

inline void writeU32(std::uint8_t* at, std::uint32_t value)
{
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
    std::size_t size = services.size() * ServiceRecordStride;
    for (const FakeService& service : services)
        size += service.name ? (std::char_traits<char16_t>::length(service.name) + 1) * 2 : 0;
    std::vector<std::uint8_t> bytes(size);
    if (!base)
        return bytes;
    std::size_t text = services.size() * ServiceRecordStride;
    for (std::size_t i = 0; i < services.size(); ++i) {
        std::uint8_t* record = bytes.data() + i * ServiceRecordStride;
        std::uintptr_t address = 0;
        if (services[i].name) {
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

class ProcessInfoTest : public ::testing::Test {
protected:
    ProcessApi processApi()
    {
        ProcessApi api;
        api.createToolhelp32Snapshot = [this](std::uint32_t flags, std::uint32_t pid) -> Handle {
            ++systemCalls;
            EXPECT_EQ(flags, 2u);
            EXPECT_EQ(pid, 0u);
            return snapshotResult ? *snapshotResult : handles.give();
        };
        auto walk = [this](bool first) {
            return [this, first](Handle snapshot, void* entry) -> std::int32_t {
                ++systemCalls;
                EXPECT_TRUE(handles.open.contains(snapshot));
                auto* bytes = static_cast<std::uint8_t*>(entry);
                EXPECT_EQ(readU32(bytes), ProcessEntrySize);
                if (first)
                    cursor = 0;
                if (cursor == throwAtEntry)
                    throw NativeError("сбой");
                if (cursor >= processes.size())
                    return 0;
                const FakeProcess& process = processes[cursor++];
                writeU32(bytes + ProcessEntryPidOffset, process.pid);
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
            std::memcpy(buffer, imagePath->data(), imagePath->size() * 2);
            // No zero after the path: its length comes from the size cell alone.
            for (std::size_t i = imagePath->size(); i < imagePath->size() + 8 && i < 32768; ++i)
                buffer[i] = u'x';
            *size = static_cast<std::uint32_t>(imagePath->size());
            return 1;
        };
        api.closeHandle = [this](Handle handle) {
            handles.closed.push_back(handle);
            return handles.close(handle);
        };
        api.terminateProcess = [this](Handle process, std::uint32_t exitCode) -> std::int32_t {
            ++systemCalls;
            EXPECT_TRUE(handles.open.contains(process));
            EXPECT_EQ(exitCode, 1u);
            if (terminateThrows)
                throw NativeError("сбой");
            return terminateSucceeds ? 1 : 0;
        };
        return api;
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
            return openSucceeds ? handles.give() : 0;
        };
        api.enumServicesStatusExW =
            [this](Handle manager, std::int32_t level, std::uint32_t type, std::uint32_t state,
                   std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t* bytesNeeded,
                   std::uint32_t* servicesReturned, std::uint32_t* resumeHandle,
                   const char16_t* group) -> std::int32_t {
            ++enumCalls;
            EXPECT_TRUE(handles.open.contains(manager));
            EXPECT_EQ(level, 0);
            EXPECT_EQ(type, 0x30u);
            EXPECT_EQ(state, 3u);
            EXPECT_EQ(group, nullptr);
            EXPECT_NE(resumeHandle, nullptr);
            if (enumThrowsAtCall == enumCalls)
                throw NativeError("сбой");
            // Calls alternate: the size query first, then the filling call.
            EXPECT_EQ(buffer == nullptr, enumCalls % 2 == 1);
            if (!buffer) {
                EXPECT_EQ(bufferSize, 0u);
                *bytesNeeded = reportedSize ? *reportedSize
                                            : std::uint32_t(serviceBuffer(services, nullptr).size());
                return 0;
            }
            EXPECT_EQ(bufferSize, *bytesNeeded);
            const std::vector<std::uint8_t> bytes = serviceBuffer(services, buffer);
            std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), bufferSize));
            *servicesReturned = reportedCount ? *reportedCount : std::uint32_t(services.size());
            return secondEnumSucceeds ? 1 : 0;
        };
        api.closeServiceHandle = [this](Handle handle) {
            handles.closed.push_back(handle);
            return handles.close(handle);
        };
        return api;
    }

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
    std::optional<std::u16string> imagePath;
    bool queryThrows = false;
    bool terminateSucceeds = true;
    bool terminateThrows = false;

    std::vector<FakeService> services;
    int enumCalls = 0;
    int enumThrowsAtCall = 0;
    bool secondEnumSucceeds = true;
    std::optional<std::uint32_t> reportedSize;
    std::optional<std::uint32_t> reportedCount;
};

}  // namespace tavrel::native::fakes
