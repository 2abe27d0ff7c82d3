// SPDX-License-Identifier: MIT
// The public process functions over the lazily bound exports of the system
// libraries. Each export is resolved on first use and kept.

#include "process_info_p.h"
#include "system_library.h"

#if !defined(_WIN32)
#include "linux/kernel32.h"
#endif

namespace tavrel::native {

namespace {

// Connects the public process, service and elevation queries to overloads of the same names that
// hold the logic and take their system functions as parameters. The library and export objects
// below are shared by all calls, while processApi() and serviceApi() gather them into a new table
// for each call. That table and the process heap go to the overload, whose result is returned
// unchanged. Where a pid is checked here, the check comes before the table is built, so a pid
// turned away at this point resolves no export.
SystemLibrary kernel32Library("kernel32.dll");
SystemLibrary advapi32Library("advapi32.dll");
SystemLibrary shell32Library("shell32.dll");
SystemLibrary ntdllLibrary("ntdll.dll");

// Objects in one source file are constructed in the order they are written, so the libraries must
// stay above the bindings that are given them.
LazyExport<CreateToolhelp32SnapshotFn> createToolhelp32SnapshotExport(kernel32Library,
                                                                      "CreateToolhelp32Snapshot");
LazyExport<Process32WFn> process32FirstWExport(kernel32Library, "Process32FirstW");
LazyExport<Process32WFn> process32NextWExport(kernel32Library, "Process32NextW");
LazyExport<OpenProcessFn> openProcessExport(kernel32Library, "OpenProcess");
LazyExport<QueryFullProcessImageNameWFn> queryFullProcessImageNameWExport(
    kernel32Library, "QueryFullProcessImageNameW");
LazyExport<CloseHandleFn> closeHandleExport(kernel32Library, "CloseHandle");
LazyExport<TerminateProcessFn> terminateProcessExport(kernel32Library, "TerminateProcess");
LazyExport<GetProcessTimesFn> getProcessTimesExport(kernel32Library, "GetProcessTimes");
LazyExport<GetLastErrorFn> getLastErrorExport(kernel32Library, "GetLastError");
LazyExport<NtQueryInformationProcessFn> ntQueryInformationProcessExport(
    ntdllLibrary, "NtQueryInformationProcess");
LazyExport<OpenProcessTokenFn> openProcessTokenExport(advapi32Library, "OpenProcessToken");
LazyExport<GetTokenInformationFn> getTokenInformationExport(advapi32Library,
                                                            "GetTokenInformation");
LazyExport<LookupAccountSidWFn> lookupAccountSidWExport(advapi32Library, "LookupAccountSidW");
LazyExport<OpenSCManagerWFn> openSCManagerWExport(advapi32Library, "OpenSCManagerW");
LazyExport<EnumServicesStatusExWFn> enumServicesStatusExWExport(advapi32Library,
                                                                "EnumServicesStatusExW");
LazyExport<CloseServiceHandleFn> closeServiceHandleExport(advapi32Library, "CloseServiceHandle");
LazyExport<IsUserAnAdminFn> isUserAnAdminExport(shell32Library, "IsUserAnAdmin");

// Each call goes through its binding, so an export is resolved only when it is
// first called. The closers are the exception: they are bound before anything
// is opened, because a handle whose closer cannot be found could never be closed.
// GetLastError is bound before the call whose error it reads, so that resolving
// it cannot overwrite that error.
template <typename Signature>
auto through(LazyExport<Signature>& binding)
{
    // The reference stays valid after this function returns because the bindings passed in have
    // static storage; a local binding would dangle. Inside a std::function the arguments have
    // already been converted to the signature's types, so the by-value copies are plain integers
    // and pointers.
    return [&binding](auto... args) { return binding(args...); };
}

ProcessApi processApi()
{
    // The getLastError entry stays empty here, and calling an empty std::function throws
    // std::bad_function_call. Logic that reads the last error needs the entry filled first, as
    // terminateProcess does below.
    return ProcessApi{
        .createToolhelp32Snapshot = through(createToolhelp32SnapshotExport),
        .process32FirstW = through(process32FirstWExport),
        .process32NextW = through(process32NextWExport),
        .openProcess = through(openProcessExport),
        .queryFullProcessImageNameW = through(queryFullProcessImageNameWExport),
        .closeHandle = closeHandleExport.get(),
        .terminateProcess = through(terminateProcessExport),
        .getProcessTimes = through(getProcessTimesExport),
        .getLastError = {},
        .ntQueryInformationProcess = through(ntQueryInformationProcessExport),
        .openProcessToken = through(openProcessTokenExport),
        .getTokenInformation = through(getTokenInformationExport),
        .lookupAccountSidW = through(lookupAccountSidWExport),
#if defined(_WIN32)
        // A running image cannot be deleted on Windows.
        .isImageDeleted = {},
#else
        .isImageDeleted = &linuxapi::isImageDeleted,
#endif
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

ProcessList readProcessList()
{
    return readProcessList(processApi(), systemHeap());
}

ProcessFacts readProcessFacts(std::int64_t pid)
{
    if (pid <= 0)
        return {};
    // The overload's handle guard keeps a reference to the table's closeHandle. The temporary
    // table lives until the full expression ends, so the guard has run by then. A pid wider than
    // 32 bits passes the check above and gets empty facts from the overload.
    return readProcessFacts(processApi(), systemHeap(), pid);
}

std::optional<std::u16string> readUnixUserName(std::uint32_t uid)
{
    // No pid guard applies: every uid is a valid input, 0 included, and the overload builds a SID
    // from it without opening a process.
    return readUnixUserName(processApi(), systemHeap(), uid);
}

std::optional<std::uint64_t> readProcessStartTime(std::int64_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    // The value comes from the same readStartTime that terminateProcess compares against, so it
    // can be handed back there as expectedStartTime.
    return readProcessStartTime(processApi(), systemHeap(), pid);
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

TerminateOutcome terminateProcess(std::int64_t pid, std::optional<std::uint64_t> expectedStartTime)
{
    // Covers 0 to 4 only. A negative pid such as -1 goes on and is refused by the overload's
    // fitsPid check, before any process is opened.
    if (isSystemPid(pid))
        return TerminateOutcome::refused;
    ProcessApi api = processApi();
    // Must precede the overload, which reads the error right after a failed openProcess:
    // ErrorInvalidParameter gives notFound, and any other value gives accessDenied.
    api.getLastError = getLastErrorExport.get();
    return terminateProcess(api, systemHeap(), pid, expectedStartTime);
}

}  // namespace tavrel::native
