// SPDX-License-Identifier: MIT
// Process information through the real kernel32, advapi32 and shell32: our own
// process with its name and path, the service list, and a child this test
// starts and then ends. The few extra system functions the checks need are
// bound the same way the program binds its own.
#include <gtest/gtest.h>

#include <process.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <cstdint>
#include <string>
#include <thread>

#include "native/native_api.h"
#include "native/system_library.h"
#include "native/win32_ports.h"

using namespace tavrel::native;
namespace native = tavrel::native;

namespace {

constexpr const wchar_t* SleepArgument = L"--tavrel-sleep";
constexpr const char* SleepArgumentText = "--tavrel-sleep";

using GetModuleFileNameWFn = std::uint32_t(void* module, char16_t* buffer, std::uint32_t size);
using GetCurrentProcessIdFn = std::uint32_t();
using GetProcessIdFn = std::uint32_t(native::Handle process);
using WaitForSingleObjectFn = std::uint32_t(native::Handle object, std::uint32_t milliseconds);
using GetExitCodeProcessFn = std::int32_t(native::Handle process, std::uint32_t* exitCode);

SystemLibrary& kernel32()
{
    static SystemLibrary library("kernel32.dll");
    return library;
}

template <typename Signature>
Signature* bound(const char* name)
{
    return reinterpret_cast<Signature*>(kernel32().resolve(name));
}

std::u16string ownImagePath()
{
    std::u16string path(32768, u'\0');
    const std::uint32_t length = bound<GetModuleFileNameWFn>("GetModuleFileNameW")(
        nullptr, path.data(), static_cast<std::uint32_t>(path.size()));
    path.resize(length);
    return path;
}

std::uint32_t ownPid()
{
    return bound<GetCurrentProcessIdFn>("GetCurrentProcessId")();
}

TEST(WineProcesses, OwnProcessHasItsExeNameAndPath)
{
    const std::u16string path = ownImagePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.substr(0, 3), u"Z:\\");

    const ProcessNames names = readProcessNames();
    ASSERT_TRUE(names.contains(ownPid()));
    const std::u16string name = names.at(ownPid());
    EXPECT_EQ(name, path.substr(path.rfind(u'\\') + 1));
    EXPECT_TRUE(name.ends_with(u".exe"));

    EXPECT_EQ(readProcessPath(ownPid()), path);
    EXPECT_EQ(readProcessPath(0), std::nullopt);
}

std::optional<std::uint32_t> pidOfService(const ServicesByPid& services, std::u16string_view name)
{
    for (const auto& [pid, list] : services) {
        if (std::find(list.begin(), list.end(), name) != list.end())
            return pid;
    }
    return std::nullopt;
}

// A fresh Wine server starts its services a moment after the first program, so
// RpcSs may still be stopped (pid 0, left out) when the test begins: wait for
// it to run rather than fail on the start-up order.
TEST(WineProcesses, ServicesRunInListedProcesses)
{
    ServicesByPid services = readServicesByPid();
    for (int attempt = 0; attempt < 300 && !pidOfService(services, u"RpcSs"); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        services = readServicesByPid();
    }
    const ProcessNames names = readProcessNames();
    ASSERT_TRUE(pidOfService(services, u"RpcSs").has_value());
    for (const auto& [pid, list] : services) {
        EXPECT_NE(pid, 0u);
        EXPECT_FALSE(list.empty());
        EXPECT_TRUE(names.contains(pid)) << pid;
    }
}

TEST(WineProcesses, AdministratorUnderWine)
{
    EXPECT_TRUE(isElevated());
}

TEST(WineProcesses, ChildIsTerminatedWithExitCodeOne)
{
    const std::u16string image = ownImagePath();
    const std::wstring self(image.begin(), image.end());
    const intptr_t child = _wspawnl(_P_NOWAIT, self.c_str(), self.c_str(), SleepArgument, nullptr);
    ASSERT_NE(child, -1);
    const std::uint32_t pid = bound<GetProcessIdFn>("GetProcessId")(child);
    ASSERT_NE(pid, 0u);

    EXPECT_TRUE(terminateProcess(pid));
    constexpr std::uint32_t Infinite = 0xFFFFFFFF;
    EXPECT_EQ(bound<WaitForSingleObjectFn>("WaitForSingleObject")(child, Infinite), 0u);
    std::uint32_t exitCode = 0;
    ASSERT_NE(bound<GetExitCodeProcessFn>("GetExitCodeProcess")(child, &exitCode), 0);
    EXPECT_EQ(exitCode, 1u);
    bound<CloseHandleFn>("CloseHandle")(child);

    EXPECT_FALSE(readProcessNames().contains(pid));
}

TEST(WineProcesses, SystemPidsAreNeverTerminated)
{
    for (std::int64_t pid = 0; pid <= 4; ++pid)
        EXPECT_FALSE(terminateProcess(pid)) << pid;
}

}  // namespace

// The same executable doubles as the child to terminate: started with
// SleepArgument it only waits to be ended.
int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == SleepArgumentText) {
        std::this_thread::sleep_for(std::chrono::minutes(10));
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
