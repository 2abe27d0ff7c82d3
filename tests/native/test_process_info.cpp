// SPDX-License-Identifier: MIT
// The process and service logic over fake system functions: what it asks the
// system, how it decodes the answers, and that every handle and block it takes
// is given back on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "process_fakes.h"

using namespace tavrel::native;
using namespace tavrel::native::fakes;

namespace {

using ProcessNamesTest = ProcessInfoTest;

// Pid 4 occurs twice in the walk, and its later name, Registry, replaces System. The Cyrillic name
// shows that the text is kept as UTF-16 units.
TEST_F(ProcessNamesTest, MapsEveryPidAndLaterDuplicateWins)
{
    processes = {{4, u"System"}, {700, u"svchost.exe"}, {4, u"Registry"}, {900, u"Код.exe"}};
    const ProcessNames names = readProcessNames(processApi(), heap);
    EXPECT_EQ(names, (ProcessNames{{4, u"Registry"}, {700, u"svchost.exe"}, {900, u"Код.exe"}}));
    expectAllReleased();
}

// Names and parents are filled in one pass over one snapshot, so both maps describe the same
// moment. The third value of each entry is the parent's pid.
TEST_F(ProcessNamesTest, ParentsComeFromTheSameWalk)
{
    processes = {{4, u"System", 0}, {700, u"svchost.exe", 600}, {900, u"Код.exe", 700}};
    const ProcessList list = readProcessList(processApi(), heap);
    EXPECT_EQ(list.parents, (ProcessParents{{4, 0}, {700, 600}, {900, 700}}));
    EXPECT_EQ(list.names.at(900), u"Код.exe");
    // The fourth step is the one that finds no further entry and ends the walk.
    EXPECT_EQ(systemCalls, 5);  // the snapshot, then four steps of the walk
    expectAllReleased();
}

TEST_F(ProcessNamesTest, NameFillingTheWholeArrayAndEmptyName)
{
    // 260 units fill the name array of an entry completely and leave no room for a closing zero,
    // so the reader has to stop at the end of the array. The added "tail" must not appear.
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
    // CreateToolhelp32Snapshot reports failure with the invalid handle value; zero is treated in
    // the same way. Neither may be walked or closed.
    for (Handle failed : {InvalidHandle, Handle(0)}) {
        // The count runs on through the test, so it starts again for each failed value.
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
    // The walk breaks off while both the entry block and the snapshot are held, so both have to be
    // given back as the error passes through.
    throwAtEntry = 1;
    EXPECT_THROW(readProcessNames(processApi(), heap), NativeError);
    expectAllReleased();
    EXPECT_EQ(handles.closed.size(), 1u);

    heap.failAfter = 0;
    // No walk reaches this position, so the second error can only be the refused allocation.
    throwAtEntry = std::numeric_limits<std::size_t>::max();
    EXPECT_THROW(readProcessNames(processApi(), heap), NativeError);
    expectAllReleased();
}

using ProcessPathTest = ProcessInfoTest;

TEST_F(ProcessPathTest, PathLengthComesFromTheSizeCell)
{
    // The lengths run from 1 to 32768 units. The reported length decides where the path ends, so
    // neither extreme may lose or gain a unit.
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
    // Cut to 32 bits, -2^32 would become 0 and 2^32 + 1234 would become 1234, a pid that could
    // exist. The check therefore works on the whole 64-bit value.
    for (std::int64_t pid : {std::int64_t(0), std::int64_t(-1), std::int64_t(-4294967296),
                             std::int64_t(4294967296) + 1234}) {
        EXPECT_EQ(readProcessPath(processApi(), heap, pid), std::nullopt) << pid;
    }
    EXPECT_EQ(systemCalls, 0);
}

TEST_F(ProcessPathTest, FailuresGiveAbsentAndReleaseEverything)
{
    // The stages fail in turn: the open, a refused query, a query that throws, and an allocation.
    // Refusals give null, while errors are passed on.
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

    // Switched off so that the next error can only come from the heap.
    queryThrows = false;
    heap.failAfter = 1;  // the buffer is had, the size cell is not
    EXPECT_THROW(readProcessPath(processApi(), heap, 50), NativeError);
    expectAllReleased();
    // Three opens succeeded, for the refused query, the throwing query and the failed allocation.
    // The very first open gave no handle to close.
    EXPECT_EQ(handles.closed.size(), 3u);
}

using ServicesTest = ProcessInfoTest;

TEST_F(ServicesTest, GroupsNamesByPidInRecordOrderSkippingStoppedAndUnnamed)
{
    // A stopped service has pid 0 and a record may have no name; both are left out. The two names
    // under 812 keep the order of their records.
    services = {{u"RpcSs", 812}, {u"Stopped", 0}, {nullptr, 812}, {u"RpcEptMapper", 812},
                {u"Dnscache", 1500}};
    const ServicesByPid byPid = readServicesByPid(serviceApi(), heap);
    EXPECT_EQ(byPid, (ServicesByPid{{812, {u"RpcSs", u"RpcEptMapper"}}, {1500, {u"Dnscache"}}}));
    // One call asks for the size and the second fills the buffer.
    EXPECT_EQ(enumCalls, 2);
    expectAllReleased();
}

// The size query succeeds at once when there are no services, so no filling call follows. The
// manager is still closed, once.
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
    // A failed call may leave bytes in the buffer. They are not decoded, because only the result
    // says whether they are complete.
    secondEnumSucceeds = false;
    EXPECT_TRUE(readServicesByPid(serviceApi(), heap).empty());
    EXPECT_EQ(enumCalls, 2);
    expectAllReleased();
}

// Services that start between the calls make the list longer than the first
// size: the filling call is made again with the size it asks for.
TEST_F(ServicesTest, ServicesStartedBetweenTheCallsAreAskedForAgain)
{
    services = {{u"RpcSs", 812}};
    startingServices = {{u"Spooler", 2200}, {u"W32Time", 2300}};
    servicesStartingAfterCall = 1;
    EXPECT_EQ(readServicesByPid(serviceApi(), heap),
              (ServicesByPid{{812, {u"RpcSs"}}, {2200, {u"Spooler"}}, {2300, {u"W32Time"}}}));
    // The size query, a fill that has become too small for three services, and a fill with the new
    // size.
    EXPECT_EQ(enumCalls, 3);
    expectAllReleased();

    // A list that keeps growing is given up after a few calls, with nothing.
    enumCalls = 0;
    services = {{u"RpcSs", 812}};
    ServiceApi api = serviceApi();
    // This copy has to be taken before the member is replaced below; otherwise the wrapper would
    // call itself.
    auto enumerate = api.enumServicesStatusExW;
    api.enumServicesStatusExW = [&](Handle manager, std::int32_t level, std::uint32_t type,
                                    std::uint32_t state, std::uint8_t* buffer, std::uint32_t size,
                                    std::uint32_t* needed, std::uint32_t* returned,
                                    std::uint32_t* resume, const char16_t* group) {
        servicesStartingAfterCall = enumCalls + 1;  // one more after every call
        return enumerate(manager, level, type, state, buffer, size, needed, returned, resume, group);
    };
    EXPECT_TRUE(readServicesByPid(api, heap).empty());
    EXPECT_EQ(enumCalls, 6);  // the size, then five fills
    expectAllReleased();
}

TEST_F(ServicesTest, ManagerThatCannotBeOpenedGivesEmptyMap)
{
    openSucceeds = false;
    EXPECT_TRUE(readServicesByPid(serviceApi(), heap).empty());
    // Without a manager there is nothing to enumerate and nothing left allocated.
    EXPECT_EQ(enumCalls, 0);
    EXPECT_EQ(heap.live, 0);
}

TEST_F(ServicesTest, ErrorsReleaseCellsBufferAndManager)
{
    services = {{u"RpcSs", 812}};
    // The first call throws while only the cells and the manager are held, the second while the
    // buffer is held as well.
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
    // Readable memory with a name in it, so following the pointer would add "Outside" to the
    // result instead of crashing.
    static const char16_t outside[] = u"Outside";
    services = {{u"RpcSs", 812}};
    // Claims 40 records where the buffer has one. The reader goes by the size of the buffer and
    // still returns the real record.
    reportedCount = 40;
    EXPECT_EQ(readServicesByPid(serviceApi(), heap), (ServicesByPid{{812, {u"RpcSs"}}}));

    reportedCount.reset();
    enumCalls = 0;
    ServiceApi api = serviceApi();
    auto writeRecords = api.enumServicesStatusExW;
    api.enumServicesStatusExW = [&](Handle manager, std::int32_t level, std::uint32_t type,
                                    std::uint32_t state, std::uint8_t* buffer, std::uint32_t size,
                                    std::uint32_t* needed, std::uint32_t* returned,
                                    std::uint32_t* resume, const char16_t* group) {
        const std::int32_t result = writeRecords(manager, level, type, state, buffer, size, needed,
                                                 returned, resume, group);
        // The size query passes no buffer, so only the filling call can be altered.
        if (buffer) {
            const auto address = reinterpret_cast<std::uintptr_t>(outside);
            // Overwrites the name pointer of the first record. Copying bytes avoids any demand on
            // the alignment of the buffer.
            std::memcpy(buffer + ServiceRecordNameOffset, &address, sizeof address);
        }
        return result;
    };
    // The pid in the record is still 812, but without a usable name the record adds no entry.
    EXPECT_TRUE(readServicesByPid(api, heap).empty());
    expectAllReleased();
}

// The answer is a C-style truth value, so -1 counts as true like 1. An error is swallowed and read
// as not elevated.
TEST(IsElevated, NonZeroIsTrueAndErrorsAreFalse)
{
    EXPECT_TRUE(isElevated([] { return 1; }));
    EXPECT_TRUE(isElevated([] { return -1; }));
    EXPECT_FALSE(isElevated([] { return 0; }));
    EXPECT_FALSE(isElevated([]() -> std::int32_t { throw NativeError("shell32.dll"); }));
}

TEST(ReadWideArray, StopsAtTheFirstZeroOrTheEnd)
{
    // 520 bytes are 260 units of two bytes, all zero at first, which reads as empty text.
    std::vector<std::uint8_t> array(520, 0);
    EXPECT_EQ(readWideArray(array.data()), u"");
    const std::u16string text = u"Zé\U0001F600";  // a surrogate pair stays as its two units
    std::memcpy(array.data(), text.data(), text.size() * 2);
    // The text has 4 units and fills bytes 0 to 7, the closing zero is bytes 8 and 9, and this
    // letter lands in byte 10.
    array[2 * text.size() + 2] = 'q';  // after the zero: not taken
    EXPECT_EQ(readWideArray(array.data()), text);
}

}  // namespace
