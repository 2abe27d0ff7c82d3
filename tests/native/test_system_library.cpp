// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "native/native_api.h"
#include "native/system_library.h"

using namespace tavrel::native;

// Repeated get() calls must hand out the same address, and the bound export must be callable
// through the object itself.
TEST(SystemLibrary, BindsAnExportOnceAndKeepsIt)
{
    SystemLibrary shell32("shell32.dll");
    LazyExport<IsUserAnAdminFn> isUserAnAdmin(shell32, "IsUserAnAdmin");
    IsUserAnAdminFn* first = isUserAnAdmin.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(isUserAnAdmin.get(), first);
    const std::int32_t answer = isUserAnAdmin();
    // The answer depends on the account running the test, so only its form is checked.
    EXPECT_TRUE(answer == 0 || answer == 1);
}

TEST(SystemLibrary, MissingLibraryIsAnErrorNamingIt)
{
    // Built outside the try block: naming a library that does not exist must not throw, only
    // resolving from it.
    SystemLibrary missing("no-such-library-tavrel.dll");
    try {
        missing.resolve("Anything");
        FAIL() << "no error";
    } catch (const NativeError& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-library-tavrel.dll"), std::string::npos)
            << error.what();
    }
}

TEST(SystemLibrary, MissingExportIsAnErrorNamingIt)
{
    // The library itself exists, so the error concerns the export and has to name both.
    SystemLibrary kernel32("kernel32.dll");
    LazyExport<CloseHandleFn> missing(kernel32, "NoSuchExportTavrel");
    try {
        missing.get();
        FAIL() << "no error";
    } catch (const NativeError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("NoSuchExportTavrel"), std::string::npos) << text;
        EXPECT_NE(text.find("kernel32.dll"), std::string::npos) << text;
    }
}

// The library name is in capitals, while the export name keeps its exact case because Windows
// compares those case-sensitively.
TEST(SystemLibrary, LibraryNamesIgnoreCase)
{
    SystemLibrary iphlpapi("IPHLPAPI.DLL");
    EXPECT_NE(iphlpapi.resolve("GetExtendedTcpTable"), nullptr);
}

TEST(SystemLibrary, FirstUseFromManyThreadsBindsOneAddress)
{
    SystemLibrary kernel32("kernel32.dll");
    LazyExport<CloseHandleFn> closeHandle(kernel32, "CloseHandle");
    std::vector<CloseHandleFn*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector already at full size, so the slots need
    // no lock.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = closeHandle.get(); });
    // Joining first makes every write visible to the comparisons below.
    for (auto& thread : threads)
        thread.join();
    for (CloseHandleFn* address : seen)
        EXPECT_EQ(address, seen.front());
    // Eight null pointers would also be equal, so this check is needed too.
    EXPECT_NE(seen.front(), nullptr);
}
