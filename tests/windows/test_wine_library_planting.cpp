// SPDX-License-Identifier: MIT
// A library named "iphlpapi.dll" lies beside this program (see CMakeLists.txt),
// and Wine is told to prefer such a library to its own (iphlpapi=n,b): a bare
// name searched from the program's folder finds the planted one. The program's
// own binding must still load the system's library.
#include <gtest/gtest.h>

#include <string>

#include "native/system_library.h"

using namespace tavrel::native;

namespace {

using LoadLibraryWFn = void*(const char16_t* fileName);
using GetProcAddressFn = void*(void* module, const char* name);

TEST(LibraryPlanting, TheSystemLibraryIsLoadedNotTheOneBesideTheProgram)
{
    SystemLibrary iphlpapi("iphlpapi.dll");
    EXPECT_THROW(iphlpapi.resolve("TavrelPlanted"), NativeError);
    EXPECT_NO_THROW(iphlpapi.resolve("GetExtendedTcpTable"));
}

// The check above means something only if the planted library would be found
// by an ordinary search: this test, in a process of its own, shows it is.
TEST(LibraryPlanting, AnOrdinarySearchFindsThePlantedLibrary)
{
    SystemLibrary kernel32("kernel32.dll");
    auto* loadLibraryW = reinterpret_cast<LoadLibraryWFn*>(kernel32.resolve("LoadLibraryW"));
    auto* getProcAddress = reinterpret_cast<GetProcAddressFn*>(kernel32.resolve("GetProcAddress"));
    void* planted = loadLibraryW(u"iphlpapi.dll");
    ASSERT_NE(planted, nullptr);
    EXPECT_NE(getProcAddress(planted, "TavrelPlanted"), nullptr);
}

}  // namespace
