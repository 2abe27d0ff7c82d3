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
using GetCommandLineWFn = const char16_t*();
using GetSystemTimeAsFileTimeFn = void(std::uint64_t* now);
using GetUserNameWFn = std::int32_t(char16_t* name, std::uint32_t* units);

constexpr std::uint32_t Infinite = 0xFFFFFFFF;

SystemLibrary& kernel32()
{
    static SystemLibrary library("kernel32.dll");
    return library;
}

template <typename Signature>
Signature* bound(const char* name, SystemLibrary& library = kernel32())
{
    return reinterpret_cast<Signature*>(library.resolve(name));
}

// A child of this executable that only waits to be ended, started with the
// command line given after the image (see main).
class SleepingChild {
public:
    explicit SleepingChild(const wchar_t* extraArgument = nullptr)
    {
        const std::u16string image = ownImagePathText();
        m_image = std::wstring(image.begin(), image.end());
        m_quoted = L"\"" + m_image + L"\"";
        // The C runtime joins the arguments with single spaces as they are.
        m_handle = _wspawnl(_P_NOWAIT, m_image.c_str(), m_quoted.c_str(), SleepArgument,
                            extraArgument, nullptr);
        if (m_handle != -1)
            m_pid = bound<GetProcessIdFn>("GetProcessId")(m_handle);
    }
    ~SleepingChild()
    {
        if (m_handle != -1) {
            bound<TerminateProcessFn>("TerminateProcess")(m_handle, 9);
            bound<WaitForSingleObjectFn>("WaitForSingleObject")(m_handle, Infinite);
            release();
        }
    }
    std::uint32_t pid() const { return m_pid; }
    native::Handle handle() const { return m_handle; }
    // Waits for the end and lets go of the process object, so that its pid
    // names nothing any more.
    std::uint32_t waitAndRelease()
    {
        bound<WaitForSingleObjectFn>("WaitForSingleObject")(m_handle, Infinite);
        std::uint32_t exitCode = 0;
        bound<GetExitCodeProcessFn>("GetExitCodeProcess")(m_handle, &exitCode);
        release();
        return exitCode;
    }

private:
    static std::u16string ownImagePathText();
    void release()
    {
        bound<CloseHandleFn>("CloseHandle")(m_handle);
        m_handle = -1;
    }

    std::wstring m_image;
    std::wstring m_quoted;
    intptr_t m_handle = -1;
    std::uint32_t m_pid = 0;
};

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

std::u16string SleepingChild::ownImagePathText()
{
    return ownImagePath();
}

std::uint64_t fileTimeNow()
{
    std::uint64_t now = 0;
    bound<GetSystemTimeAsFileTimeFn>("GetSystemTimeAsFileTime")(&now);
    return now;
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

// Whether the system answers the command-line class at all: Windows before
// 8.1, and Wine 8, do not know it.
bool knowsCommandLineClass()
{
    SystemLibrary ntdll("ntdll.dll");
    const native::Handle self = bound<OpenProcessFn>("OpenProcess")(ProcessQueryLimitedInformation,
                                                                   0, ownPid());
    std::uint32_t needed = 0;
    const std::int32_t status = bound<NtQueryInformationProcessFn>("NtQueryInformationProcess",
                                                                    ntdll)(
        self, ProcessCommandLineInformation, nullptr, 0, &needed);
    bound<CloseHandleFn>("CloseHandle")(self);
    return status != StatusInvalidInfoClass;
}

// The command line as the system knows it; absent where it does not know the class.
std::optional<std::u16string> expectedCommandLine(const std::u16string& commandLine)
{
    return knowsCommandLineClass() ? std::optional(commandLine) : std::nullopt;
}

TEST(WineProcesses, OwnFactsAreWhatTheSystemSays)
{
    const ProcessFacts facts = readProcessFacts(ownPid());
    EXPECT_EQ(facts.commandLine,
              expectedCommandLine(bound<GetCommandLineWFn>("GetCommandLineW")()));

    SystemLibrary advapi32("advapi32.dll");
    char16_t name[256];
    std::uint32_t units = 256;
    ASSERT_NE(bound<GetUserNameWFn>("GetUserNameW", advapi32)(name, &units), 0);
    const std::u16string user(name);
    ASSERT_TRUE(facts.user.has_value());
    EXPECT_TRUE(*facts.user == user || facts.user->ends_with(u"\\" + user)) << facts.user->size();

    ASSERT_TRUE(facts.startTime.has_value());
    EXPECT_LE(*facts.startTime, fileTimeNow());
    EXPECT_EQ(readProcessStartTime(ownPid()), facts.startTime);
    EXPECT_FALSE(facts.imageDeleted);
    EXPECT_EQ(readProcessFacts(0), ProcessFacts{});
}

TEST(WineProcesses, ChildHasItsCommandLineAndParent)
{
    SleepingChild child(L"\"two words\"");
    ASSERT_NE(child.pid(), 0u);
    const std::u16string image = ownImagePath();
    EXPECT_EQ(readProcessFacts(child.pid()).commandLine,
              expectedCommandLine(u"\"" + image + u"\" --tavrel-sleep \"two words\""));
    const ProcessList list = readProcessList();
    ASSERT_TRUE(list.parents.contains(child.pid()));
    EXPECT_EQ(list.parents.at(child.pid()), ownPid());
    EXPECT_LE(readProcessStartTime(ownPid()), readProcessStartTime(child.pid()));
}

TEST(WineProcesses, ChildIsTerminatedWithExitCodeOneOnlyWhenItIsTheOneSeen)
{
    SleepingChild child;
    ASSERT_NE(child.pid(), 0u);
    const std::optional<std::uint64_t> started = readProcessStartTime(child.pid());
    ASSERT_TRUE(started.has_value());

    EXPECT_EQ(terminateProcess(child.pid(), *started + 1), TerminateOutcome::notSameProcess);
    EXPECT_EQ(bound<WaitForSingleObjectFn>("WaitForSingleObject")(child.handle(), 0), 0x102u)
        << "the child ended";
    EXPECT_EQ(terminateProcess(child.pid(), started), TerminateOutcome::terminated);
    EXPECT_EQ(child.waitAndRelease(), 1u);
    EXPECT_FALSE(readProcessNames().contains(child.pid()));
}

TEST(WineProcesses, PidOfNoProcessIsNotFound)
{
    // Pids are multiples of 4, handed out from the bottom: this one names nothing.
    constexpr std::uint32_t Unused = 0x7FFFFFF0;
    ASSERT_FALSE(readProcessNames().contains(Unused));
    EXPECT_EQ(terminateProcess(Unused, std::nullopt), TerminateOutcome::notFound);
    EXPECT_EQ(readProcessFacts(Unused), ProcessFacts{});
}

TEST(WineProcesses, SystemPidsAreNeverTerminated)
{
    for (std::int64_t pid = 0; pid <= 4; ++pid)
        EXPECT_EQ(terminateProcess(pid, std::nullopt), TerminateOutcome::refused) << pid;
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
