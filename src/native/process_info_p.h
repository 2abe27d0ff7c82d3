// SPDX-License-Identifier: MIT
#pragma once

// The process-information logic over its system functions, which it takes as
// parameters: the public functions in win32_ports.h hand it the lazily bound
// exports, tests hand it fakes and a counting heap.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
};

struct ServiceApi {
    std::function<OpenSCManagerWFn> openSCManagerW;
    std::function<EnumServicesStatusExWFn> enumServicesStatusExW;
    std::function<CloseServiceHandleFn> closeServiceHandle;
};

// The units of a fixed UTF-16 array up to its first zero unit, or all of them.
std::u16string readWideArray(const std::uint8_t* array, std::size_t units = ProcessEntryNameUnits);

ProcessNames readProcessNames(const ProcessApi& api, NativeHeap& heap);
std::optional<std::u16string> readProcessPath(const ProcessApi& api, NativeHeap& heap,
                                              std::int64_t pid);
ServicesByPid readServicesByPid(const ServiceApi& api, NativeHeap& heap);
bool isElevated(const std::function<IsUserAnAdminFn>& isUserAnAdmin);
bool terminateProcess(const ProcessApi& api, std::int64_t pid);

}  // namespace tavrel::native
