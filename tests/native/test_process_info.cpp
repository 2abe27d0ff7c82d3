// SPDX-License-Identifier: MIT
// The process and service logic over fake system functions: what it asks the
// system, how it decodes the answers, and that every handle and block it takes
// is given back on every path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "native/process_info_p.h"

using namespace tavrel::native;

namespace {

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

void writeU32(std::uint8_t* at, std::uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

std::uint32_t readU32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Records then texts, as the service manager lays them out.
std::vector<std::uint8_t> serviceBuffer(const std::vector<FakeService>& services, std::uint8_t* base)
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

using ProcessNamesTest = ProcessInfoTest;

TEST_F(ProcessNamesTest, MapsEveryPidAndLaterDuplicateWins)
{
    processes = {{4, u"System"}, {700, u"svchost.exe"}, {4, u"Registry"}, {900, u"Код.exe"}};
    const ProcessNames names = readProcessNames(processApi(), heap);
    EXPECT_EQ(names, (ProcessNames{{4, u"Registry"}, {700, u"svchost.exe"}, {900, u"Код.exe"}}));
    expectAllReleased();
}

TEST_F(ProcessNamesTest, NameFillingTheWholeArrayAndEmptyName)
{
    const std::u16string full(260, u'a');
    processes = {{10, full + u"tail"}, {11, u""}, {12, u"b"}};
    const ProcessNames names = readProcessNames(processApi(), heap);
    EXPECT_EQ(names.at(10), full);
    EXPECT_EQ(names.at(11), u"");
    // The entry is reused; a short name after a long one is not mixed with it.
    EXPECT_EQ(names.at(12), u"b");
}

TEST_F(ProcessNamesTest, FailedSnapshotGivesEmptyMapWithoutWalking)
{
    for (Handle failed : {InvalidHandle, Handle(0)}) {
        systemCalls = 0;
        snapshotResult = failed;
        processes = {{10, u"a"}};
        EXPECT_TRUE(readProcessNames(processApi(), heap).empty());
        EXPECT_EQ(systemCalls, 1);
        EXPECT_TRUE(handles.closed.empty());
        EXPECT_EQ(heap.live, 0);
    }
}

TEST_F(ProcessNamesTest, ErrorsReleaseTheEntryAndCloseTheSnapshot)
{
    processes = {{10, u"a"}, {11, u"b"}};
    throwAtEntry = 1;
    EXPECT_THROW(readProcessNames(processApi(), heap), NativeError);
    expectAllReleased();
    EXPECT_EQ(handles.closed.size(), 1u);

    heap.failAfter = 0;
    throwAtEntry = std::numeric_limits<std::size_t>::max();
    EXPECT_THROW(readProcessNames(processApi(), heap), NativeError);
    expectAllReleased();
}

using ProcessPathTest = ProcessInfoTest;

TEST_F(ProcessPathTest, PathLengthComesFromTheSizeCell)
{
    for (const std::u16string& path : {std::u16string(u"C:\\Windows\\System32\\svchost.exe"),
                                      std::u16string(u"a"), std::u16string(32768, u'p')}) {
        imagePath = path;
        EXPECT_EQ(readProcessPath(processApi(), heap, 1234), path);
        expectAllReleased();
    }
    ASSERT_FALSE(openedWith.empty());
    EXPECT_EQ(openedWith.front(), std::make_pair(0x1000u, 1234u));
}

TEST_F(ProcessPathTest, PidsNoProcessCanHaveMakeNoCall)
{
    for (std::int64_t pid : {std::int64_t(0), std::int64_t(-1), std::int64_t(-4294967296),
                             std::int64_t(4294967296) + 1234}) {
        EXPECT_EQ(readProcessPath(processApi(), heap, pid), std::nullopt) << pid;
    }
    EXPECT_EQ(systemCalls, 0);
}

TEST_F(ProcessPathTest, FailuresGiveAbsentAndReleaseEverything)
{
    openSucceeds = false;
    EXPECT_EQ(readProcessPath(processApi(), heap, 50), std::nullopt);
    EXPECT_TRUE(handles.closed.empty());
    EXPECT_EQ(heap.live, 0);

    openSucceeds = true;
    imagePath.reset();
    EXPECT_EQ(readProcessPath(processApi(), heap, 50), std::nullopt);
    expectAllReleased();

    queryThrows = true;
    EXPECT_THROW(readProcessPath(processApi(), heap, 50), NativeError);
    expectAllReleased();

    queryThrows = false;
    heap.failAfter = 1;  // the buffer is had, the size cell is not
    EXPECT_THROW(readProcessPath(processApi(), heap, 50), NativeError);
    expectAllReleased();
    EXPECT_EQ(handles.closed.size(), 3u);
}

using ServicesTest = ProcessInfoTest;

TEST_F(ServicesTest, GroupsNamesByPidInRecordOrderSkippingStoppedAndUnnamed)
{
    services = {{u"RpcSs", 812}, {u"Stopped", 0}, {nullptr, 812}, {u"RpcEptMapper", 812},
                {u"Dnscache", 1500}};
    const ServicesByPid byPid = readServicesByPid(serviceApi(), heap);
    EXPECT_EQ(byPid, (ServicesByPid{{812, {u"RpcSs", u"RpcEptMapper"}}, {1500, {u"Dnscache"}}}));
    EXPECT_EQ(enumCalls, 2);
    expectAllReleased();
}

TEST_F(ServicesTest, NothingToEnumerateMakesOneCall)
{
    services = {};
    EXPECT_TRUE(readServicesByPid(serviceApi(), heap).empty());
    EXPECT_EQ(enumCalls, 1);
    expectAllReleased();
    EXPECT_EQ(handles.closed.size(), 1u);
}

TEST_F(ServicesTest, FailedSecondCallGivesEmptyMapWhateverItWrote)
{
    services = {{u"RpcSs", 812}};
    secondEnumSucceeds = false;
    EXPECT_TRUE(readServicesByPid(serviceApi(), heap).empty());
    EXPECT_EQ(enumCalls, 2);
    expectAllReleased();
}

TEST_F(ServicesTest, ManagerThatCannotBeOpenedGivesEmptyMap)
{
    openSucceeds = false;
    EXPECT_TRUE(readServicesByPid(serviceApi(), heap).empty());
    EXPECT_EQ(enumCalls, 0);
    EXPECT_EQ(heap.live, 0);
}

TEST_F(ServicesTest, ErrorsReleaseCellsBufferAndManager)
{
    services = {{u"RpcSs", 812}};
    for (int call : {1, 2}) {
        enumCalls = 0;
        enumThrowsAtCall = call;
        EXPECT_THROW(readServicesByPid(serviceApi(), heap), NativeError) << call;
        expectAllReleased();
    }
    enumCalls = 0;
    enumThrowsAtCall = 0;
    heap.failAfter = 3;  // the three cells are had, the buffer is not
    EXPECT_THROW(readServicesByPid(serviceApi(), heap), NativeError);
    expectAllReleased();
}

// The texts belong inside the buffer; a record pointing elsewhere, or a count
// beyond the records the buffer holds, is not followed.
TEST_F(ServicesTest, RecordsThatLeaveTheBufferAreNotRead)
{
    static const char16_t outside[] = u"Outside";
    services = {{u"RpcSs", 812}};
    reportedCount = 40;
    EXPECT_EQ(readServicesByPid(serviceApi(), heap), (ServicesByPid{{812, {u"RpcSs"}}}));

    reportedCount.reset();
    ServiceApi api = serviceApi();
    auto writeRecords = api.enumServicesStatusExW;
    api.enumServicesStatusExW = [&](Handle manager, std::int32_t level, std::uint32_t type,
                                    std::uint32_t state, std::uint8_t* buffer, std::uint32_t size,
                                    std::uint32_t* needed, std::uint32_t* returned,
                                    std::uint32_t* resume, const char16_t* group) {
        const std::int32_t result = writeRecords(manager, level, type, state, buffer, size, needed,
                                                 returned, resume, group);
        if (buffer) {
            const auto address = reinterpret_cast<std::uintptr_t>(outside);
            std::memcpy(buffer + ServiceRecordNameOffset, &address, sizeof address);
        }
        return result;
    };
    EXPECT_TRUE(readServicesByPid(api, heap).empty());
    expectAllReleased();
}

TEST(IsElevated, NonZeroIsTrueAndErrorsAreFalse)
{
    EXPECT_TRUE(isElevated([] { return 1; }));
    EXPECT_TRUE(isElevated([] { return -1; }));
    EXPECT_FALSE(isElevated([] { return 0; }));
    EXPECT_FALSE(isElevated([]() -> std::int32_t { throw NativeError("shell32.dll"); }));
}

using TerminateTest = ProcessInfoTest;

TEST_F(TerminateTest, SystemAndInvalidPidsMakeNoCall)
{
    for (std::int64_t pid : {-1, 0, 1, 2, 3, 4})
        EXPECT_FALSE(terminateProcess(processApi(), pid)) << pid;
    EXPECT_FALSE(terminateProcess(processApi(), std::int64_t(4294967296) + 1234));
    EXPECT_EQ(systemCalls, 0);
}

TEST_F(TerminateTest, OpensForTerminationAndClosesOnEveryPath)
{
    EXPECT_TRUE(terminateProcess(processApi(), 5));
    EXPECT_EQ(openedWith.back(), std::make_pair(1u, 5u));
    expectAllReleased();

    terminateSucceeds = false;
    EXPECT_FALSE(terminateProcess(processApi(), 4242));
    expectAllReleased();

    terminateThrows = true;
    EXPECT_THROW(terminateProcess(processApi(), 4242), NativeError);
    expectAllReleased();
    EXPECT_EQ(handles.closed.size(), 3u);

    openSucceeds = false;
    EXPECT_FALSE(terminateProcess(processApi(), 4242));
    EXPECT_EQ(handles.closed.size(), 3u);
}

TEST(ReadWideArray, StopsAtTheFirstZeroOrTheEnd)
{
    std::vector<std::uint8_t> array(520, 0);
    EXPECT_EQ(readWideArray(array.data()), u"");
    const std::u16string text = u"Zé\U0001F600";  // a surrogate pair stays as its two units
    std::memcpy(array.data(), text.data(), text.size() * 2);
    array[2 * text.size() + 2] = 'q';  // after the zero: not taken
    EXPECT_EQ(readWideArray(array.data()), text);
}

}  // namespace
