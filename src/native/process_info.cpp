// SPDX-License-Identifier: MIT
// The public process functions over the lazily bound exports of the system
// libraries. Each export is resolved on first use and kept.

#include "process_info_p.h"
#include "system_library.h"

namespace tavrel::native {

namespace {

SystemLibrary kernel32Library("kernel32.dll");
SystemLibrary advapi32Library("advapi32.dll");
SystemLibrary shell32Library("shell32.dll");

LazyExport<CreateToolhelp32SnapshotFn> createToolhelp32SnapshotExport(kernel32Library,
                                                                      "CreateToolhelp32Snapshot");
LazyExport<Process32WFn> process32FirstWExport(kernel32Library, "Process32FirstW");
LazyExport<Process32WFn> process32NextWExport(kernel32Library, "Process32NextW");
LazyExport<OpenProcessFn> openProcessExport(kernel32Library, "OpenProcess");
LazyExport<QueryFullProcessImageNameWFn> queryFullProcessImageNameWExport(
    kernel32Library, "QueryFullProcessImageNameW");
LazyExport<CloseHandleFn> closeHandleExport(kernel32Library, "CloseHandle");
LazyExport<TerminateProcessFn> terminateProcessExport(kernel32Library, "TerminateProcess");
LazyExport<OpenSCManagerWFn> openSCManagerWExport(advapi32Library, "OpenSCManagerW");
LazyExport<EnumServicesStatusExWFn> enumServicesStatusExWExport(advapi32Library,
                                                                "EnumServicesStatusExW");
LazyExport<CloseServiceHandleFn> closeServiceHandleExport(advapi32Library, "CloseServiceHandle");
LazyExport<IsUserAnAdminFn> isUserAnAdminExport(shell32Library, "IsUserAnAdmin");

// Each call goes through its binding, so an export is resolved only when it is
// first called. The closers are the exception: they are bound before anything
// is opened, because a handle whose closer cannot be found could never be closed.
template <typename Signature>
auto through(LazyExport<Signature>& binding)
{
    return [&binding](auto... args) { return binding(args...); };
}

ProcessApi processApi()
{
    return ProcessApi{
        .createToolhelp32Snapshot = through(createToolhelp32SnapshotExport),
        .process32FirstW = through(process32FirstWExport),
        .process32NextW = through(process32NextWExport),
        .openProcess = through(openProcessExport),
        .queryFullProcessImageNameW = through(queryFullProcessImageNameWExport),
        .closeHandle = closeHandleExport.get(),
        .terminateProcess = through(terminateProcessExport),
    };
}

ServiceApi serviceApi()
{
    return ServiceApi{
        .openSCManagerW = through(openSCManagerWExport),
        .enumServicesStatusExW = through(enumServicesStatusExWExport),
        .closeServiceHandle = closeServiceHandleExport.get(),
    };
}

}  // namespace

ProcessNames readProcessNames()
{
    return readProcessNames(processApi(), systemHeap());
}

std::optional<std::u16string> readProcessPath(std::int64_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    return readProcessPath(processApi(), systemHeap(), pid);
}

ServicesByPid readServicesByPid()
{
    return readServicesByPid(serviceApi(), systemHeap());
}

bool isElevated()
{
    return isElevated(through(isUserAnAdminExport));
}

bool terminateProcess(std::int64_t pid)
{
    if (pid <= 4)
        return false;
    return terminateProcess(processApi(), pid);
}

}  // namespace tavrel::native
