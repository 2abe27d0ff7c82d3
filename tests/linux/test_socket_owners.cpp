// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "native/linux/inode_table.h"
#include "native/linux/socket_owners.h"
#include "spare_descriptors.h"

using namespace tavrel::native::linuxapi;
using tavrel::test::withSpareDescriptors;
namespace fs = std::filesystem;

namespace {

// A /proc look-alike: <pid>/fd/<n> symlinks with the link texts the kernel
// gives descriptors. The targets need not exist; only the link text is read.
class FixtureProc : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("tavrel-proc-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    void fd(const std::string& pid, int n, const std::string& target)
    {
        const fs::path dir = m_root / pid / "fd";
        fs::create_directories(dir);
        fs::create_symlink(target, dir / std::to_string(n));
    }

    fs::path m_root;
};

TEST_F(FixtureProc, MapsSocketInodesToTheirProcesses)
{
    fd("100", 3, "socket:[111]");
    fd("100", 4, "/dev/null");
    fd("100", 5, "socket:[222]");
    fd("200", 0, "socket:[333]");
    fd("200", 1, "pipe:[444]");
    fd("200", 2, "anon_inode:[eventpoll]");

    const SocketOwners owners = SocketOwners::scan(m_root);
    EXPECT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners.ownerOf(111), 100u);
    EXPECT_EQ(owners.ownerOf(222), 100u);
    EXPECT_EQ(owners.ownerOf(333), 200u);
    EXPECT_EQ(owners.ownerOf(444), 0u);  // a pipe, not a socket
    EXPECT_EQ(owners.ownerOf(999), 0u);
}

TEST_F(FixtureProc, ASharedSocketGoesToTheLowestPid)
{
    // Directory order is up to the file system; the answer must not be.
    for (const char* pid : {"700", "30", "5000", "31"})
        fd(pid, 3, "socket:[42]");
    EXPECT_EQ(SocketOwners::scan(m_root).ownerOf(42), 30u);
}

// A process holding thousands of descriptors is read in batches, possibly by
// several threads: every one of them still counts, once.
TEST_F(FixtureProc, ProcessesWithManyDescriptorsAreReadWhole)
{
    for (int n = 0; n < 2500; ++n) {
        fd("300", n, "socket:[" + std::to_string(10000 + n) + "]");
        if (n % 2 == 0)
            fd("400", n, "socket:[" + std::to_string(20000 + n) + "]");
    }
    fd("500", 1, "socket:[10007]");  // also held by 300, the lower pid
    fd("200", 0, "socket:[10008]");  // and here by a lower one

    for (const unsigned threads : {1u, 4u}) {
        const SocketOwners owners = SocketOwners::scan(m_root, threads);
        EXPECT_EQ(owners.error(), 0);
        EXPECT_EQ(owners.size(), 2500u + 1250u);
        int wrong = 0;
        for (int n = 0; n < 2500; ++n) {
            wrong += owners.ownerOf(10000 + n) != (n == 8 ? 200u : 300u);
            wrong += owners.ownerOf(20000 + n) != (n % 2 == 0 ? 400u : 0u);
        }
        EXPECT_EQ(wrong, 0) << threads << " threads";
    }
}

TEST_F(FixtureProc, SkipsWhatIsNotAProcessWithDescriptors)
{
    fd("self", 3, "socket:[1]");      // not a pid
    fd("12ab", 3, "socket:[2]");      // not a pid
    fs::create_directories(m_root / "300");  // a process that vanished: no fd dir
    fs::create_directories(m_root / "400" / "fd");  // no descriptors
    fd("500", 7, "socket:[3]");

    const SocketOwners owners = SocketOwners::scan(m_root);
    EXPECT_EQ(owners.size(), 1u);
    EXPECT_EQ(owners.ownerOf(1), 0u);
    EXPECT_EQ(owners.ownerOf(2), 0u);
    EXPECT_EQ(owners.ownerOf(3), 500u);
}

// No process file system where one should be: the walk could look at no
// process, which is no proof that the sockets have no owner.
TEST_F(FixtureProc, ARootWithoutProcessesIsAFailedWalk)
{
    fs::create_directories(m_root / "empty");
    fd("full/self", 3, "socket:[1]");  // names only, no pid among them
    fs::create_directories(m_root / "full" / "sys");
    for (const char* root : {"absent", "empty", "full"}) {
        for (const unsigned threads : {1u, 2u}) {
            const SocketOwners owners = SocketOwners::scan(m_root / root, threads);
            EXPECT_EQ(owners.error(), ENOENT) << root << ", " << threads << " threads";
            EXPECT_EQ(owners.size(), 0u);
        }
    }
    // One process whose descriptors are gone is still a process seen.
    fs::create_directories(m_root / "one" / "300");
    EXPECT_EQ(SocketOwners::scan(m_root / "one").error(), 0);
}

TEST_F(FixtureProc, RunningOutOfDescriptorsIsAFailureNotAnOwnerlessWorld)
{
    fd("100", 3, "socket:[111]");
    fd("200", 3, "socket:[222]");
    // With descriptors to spare, the walk is whole. Made here first also for
    // UndefinedBehaviorSanitizer: it checks a dynamic type once and caches it,
    // and the check needs a pipe, which the children below could not open.
    const SocketOwners whole = SocketOwners::scan(m_root);
    ASSERT_EQ(whole.error(), 0);
    ASSERT_EQ(whole.ownerOf(111), 100u);
    ASSERT_EQ(whole.ownerOf(222), 200u);
    // No descriptor for the root; one for the root but none for a process's
    // fd folder.
    for (const int spare : {0, 1}) {
        const int status =
            withSpareDescriptors(spare, [&] { return SocketOwners::scan(m_root).error(); });
        EXPECT_EQ(status, EMFILE) << "spare descriptors: " << spare;
    }
}

TEST(SocketLink, OnlyWellFormedSocketLinksGiveAnInode)
{
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"socket:[123]", 123},
        {"socket:[18446744073709551615]", 18446744073709551615ull},
        {"socket:[18446744073709551616]", 0},  // overflows
        {"socket:[]", 0},
        {"socket:[12a]", 0},
        {"socket:[123", 0},
        {"socket:123]", 0},
        {"pipe:[123]", 0},
        {"/tmp/socket:[123]", 0},
        {"", 0},
    };
    for (const auto& [link, inode] : cases)
        EXPECT_EQ(socketInodeOfLink(link), inode) << link;
}

TEST(LoadAverage, RunnableThreadsBesidesTheCaller)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0.50 0.40 0.30 1/456 7890\n", 0},  // the caller alone
        {"3.10 2.00 1.00 3/456 7890\n", 2},
        {"0.00 0.00 0.00 12/9000 1", 11},
        {"0.50 0.40 0.30 0/456 7890\n", std::nullopt},  // cannot leave out the caller
        {"0.50 0.40 0.30 3 7890\n", std::nullopt},
        {"0.50 0.40 /456 7890\n", std::nullopt},
        {"0.50 0.40", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, others] : cases)
        EXPECT_EQ(runnableBesidesCaller(text), others) << text;
}

TEST(LoadAverage, ThreadsOfABigWalk)
{
    struct Case {
        int cores;
        int others;
        unsigned threads;
    };
    const Case cases[] = {
        {2, 0, 2},
        {2, 1, 2},   // one thread runnable at the instant of looking is no busy core
        {2, 2, 1},
        {2, 9, 1},   // every core taken: one thread
        {8, 0, 4},   // a few at most
        {8, 5, 4},
        {8, 6, 3},
        {1, 0, 1},
        {0, 0, 1},   // affinity unknown: the caller's own thread
        {4, -1, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walkThreadCount(c.cores, c.others), c.threads) << c.cores << " cores, " << c.others;
}

}  // namespace

// Inodes as the kernel hands them out (runs of neighbours) and far apart,
// through several growths of a table made for a few: every value stays found,
// a repeat finds the first value, and what was never added is not found.
TEST(InodeTable, KeepsEveryInodeThroughGrowth)
{
    InodeTable table(4);
    std::vector<std::uint64_t> added;
    for (std::uint64_t i = 0; i < 5000; ++i)
        added.push_back(1000 + i);
    for (std::uint64_t i = 1; i <= 3000; ++i)
        added.push_back(i << 32 | i * 7919);
    for (std::size_t i = 0; i < added.size(); ++i) {
        const auto [value, isNew] = table.tryEmplace(added[i], std::uint32_t(i));
        ASSERT_TRUE(isNew) << added[i];
        ASSERT_EQ(*value, std::uint32_t(i));
    }
    EXPECT_EQ(table.size(), added.size());

    for (std::size_t i = 0; i < added.size(); ++i) {
        const std::uint32_t* value = table.find(added[i]);
        ASSERT_NE(value, nullptr) << added[i];
        EXPECT_EQ(*value, std::uint32_t(i));
    }
    const auto [repeat, isNew] = table.tryEmplace(1000, 99);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(*repeat, 0u);
    EXPECT_EQ(table.size(), added.size());

    for (const std::uint64_t absent : {std::uint64_t{0}, std::uint64_t{999}, std::uint64_t{6000},
                                       std::uint64_t{1} << 32})
        EXPECT_EQ(table.find(absent), nullptr) << absent;
}
