// SPDX-License-Identifier: MIT
#pragma once

// The process-information logic over its system functions, which it takes as
// parameters: the public functions in win32_ports.h hand it the lazily bound
// exports, tests hand it fakes and a counting heap.

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "little_endian.h"
#include "native_api.h"
#include "native_memory.h"
#include "win32_ports.h"

namespace tavrel::native {

struct ProcessApi {
    std::function<CreateToolhelp32SnapshotFn> createToolhelp32Snapshot;
    std::function<Process32WFn> process32FirstW;
    std::function<Process32WFn> process32NextW;
    std::function<OpenProcessFn> openProcess;
    std::function<QueryFullProcessImageNameWFn> queryFullProcessImageNameW;
    std::function<CloseHandleFn> closeHandle;
    std::function<TerminateProcessFn> terminateProcess;
    std::function<GetProcessTimesFn> getProcessTimes;
    std::function<GetLastErrorFn> getLastError;
    std::function<NtQueryInformationProcessFn> ntQueryInformationProcess;
    std::function<OpenProcessTokenFn> openProcessToken;
    std::function<GetTokenInformationFn> getTokenInformation;
    std::function<LookupAccountSidWFn> lookupAccountSidW;
    // Whether the image file of an open process is gone. Not a system
    // function: Linux alone has executables that run on after deletion; left
    // empty where there are none.
    std::function<bool(Handle process)> isImageDeleted;
};

inline char16_t readUnit(const std::uint8_t* bytes)
{
    return char16_t(readU16(bytes));
}

// An address the system wrote into a record, in the machine's own layout.
inline std::uintptr_t readAddress(const std::uint8_t* bytes)
{
    std::uintptr_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

// Pid 0 is the idle process and 4 the system process: no action ends them.
inline bool isSystemPid(std::int64_t pid)
{
    return pid >= 0 && pid <= 4;
}

// A pid the 32-bit system calls can name; anything wider would be cut to
// another process's id.
inline bool fitsPid(std::int64_t pid)
{
    return pid > 0 && pid <= std::int64_t(std::numeric_limits<std::uint32_t>::max());
}

// Closes a handle when it goes out of scope. A closer that throws must not take
// the process down from a destructor; the handle is lost either way then.
template <typename CloseFn>
class HandleGuard {
public:
    HandleGuard(const std::function<CloseFn>& close, Handle handle) : m_close(close), m_handle(handle) {}
    ~HandleGuard()
    {
        try {
            m_close(m_handle);
        } catch (...) {
        }
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;

private:
    const std::function<CloseFn>& m_close;
    Handle m_handle;
};

struct ServiceApi {
    std::function<OpenSCManagerWFn> openSCManagerW;
    std::function<EnumServicesStatusExWFn> enumServicesStatusExW;
    std::function<CloseServiceHandleFn> closeServiceHandle;
};

// The units of a fixed UTF-16 array up to its first zero unit, or all of them.
std::u16string readWideArray(const std::uint8_t* array, std::size_t units = ProcessEntryNameUnits);

ProcessNames readProcessNames(const ProcessApi& api, NativeHeap& heap);
ProcessList readProcessList(const ProcessApi& api, NativeHeap& heap);
std::optional<std::u16string> readProcessPath(const ProcessApi& api, NativeHeap& heap,
                                              std::int64_t pid);
ServicesByPid readServicesByPid(const ServiceApi& api, NativeHeap& heap);
bool isElevated(const std::function<IsUserAnAdminFn>& isUserAnAdmin);
TerminateOutcome terminateProcess(const ProcessApi& api, NativeHeap& heap, std::int64_t pid,
                                  std::optional<std::uint64_t> expectedStartTime);

// The account of a Unix user number, as a process's user is named.
std::optional<std::u16string> readUnixUserName(const ProcessApi& api, NativeHeap& heap,
                                               std::uint32_t uid);

// The facts of one process over one handle opened for limited queries.
ProcessFacts readProcessFacts(const ProcessApi& api, NativeHeap& heap, std::int64_t pid);
std::optional<std::uint64_t> readProcessStartTime(const ProcessApi& api, NativeHeap& heap,
                                                  std::int64_t pid);

// The parts of the facts, each over an open process handle. The size loops
// give a function up to MaxSizeCalls calls to agree on a size.
inline constexpr int MaxSizeCalls = 4;
std::optional<std::u16string> readCommandLine(const ProcessApi& api, NativeHeap& heap,
                                              Handle process);
std::optional<std::u16string> readProcessUser(const ProcessApi& api, NativeHeap& heap,
                                              Handle process);
std::optional<std::uint64_t> readStartTime(const ProcessApi& api, NativeHeap& heap, Handle process);

}  // namespace tavrel::native
