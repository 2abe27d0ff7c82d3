// SPDX-License-Identifier: MIT
#include "exports.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "advapi32.h"
#include "close_notices.h"
#include "iphlpapi.h"
#include "kernel32.h"
#include "ntdll.h"
#include "set_tcp_entry.h"
#include "shell32.h"

namespace tavrel::native::linuxapi {

namespace {

// Resolves a library file name and an export name to the address of the function that implements
// it on Linux. Each array pairs names with functions through bind, and the libraries array ties a
// file name to the bounds of one such array. A lookup runs in two steps: findLibrary picks the
// table, ignoring case, then findExport searches that table for the exact name. The tables are
// const and have static storage, so lookups take no lock and the pointers returned need no
// release.
template <typename Signature>
Export bind(std::string_view name, Signature* function)
{
    // The type is lost here, so whoever calls through the address must cast it back to the same
    // signature. Since each entry spells out Signature, a function that doesn't match it fails to
    // compile.
    return {name, reinterpret_cast<void*>(function)};
}

const Export iphlpapiExports[] = {
    bind<GetExtendedTableFn>("GetExtendedTcpTable", GetExtendedTcpTable),
    bind<GetExtendedTableFn>("GetExtendedUdpTable", GetExtendedUdpTable),
    bind<SetTcpEntryFn>("SetTcpEntry", SetTcpEntry),
    // Our own, see native_api.h.
    bind<GetTcpTableCookiesFn>("GetTcpTableCookies", GetTcpTableCookies),
    bind<DestroyTcpSocketFn>("DestroyTcpSocket", DestroyTcpSocket),
    bind<SetTcpTableTrafficFn>("SetTcpTableTraffic", SetTcpTableTraffic),
    bind<GetTcpTableTrafficFn>("GetTcpTableTraffic", GetTcpTableTraffic),
    bind<StartSocketCloseNoticesFn>("StartSocketCloseNotices", StartSocketCloseNotices),
    bind<GetSocketCloseNoticeLossesFn>("GetSocketCloseNoticeLosses", GetSocketCloseNoticeLosses),
    bind<StopSocketCloseNoticesFn>("StopSocketCloseNotices", StopSocketCloseNotices),
};

// Process32FirstW and Process32NextW share one signature, so the compiler would not notice if the
// two were swapped.
const Export kernel32Exports[] = {
    bind<CreateToolhelp32SnapshotFn>("CreateToolhelp32Snapshot", CreateToolhelp32Snapshot),
    bind<Process32WFn>("Process32FirstW", Process32FirstW),
    bind<Process32WFn>("Process32NextW", Process32NextW),
    bind<OpenProcessFn>("OpenProcess", OpenProcess),
    bind<QueryFullProcessImageNameWFn>("QueryFullProcessImageNameW", QueryFullProcessImageNameW),
    bind<CloseHandleFn>("CloseHandle", CloseHandle),
    bind<TerminateProcessFn>("TerminateProcess", TerminateProcess),
    bind<GetProcessTimesFn>("GetProcessTimes", GetProcessTimes),
    bind<GetLastErrorFn>("GetLastError", GetLastError),
};

const Export advapi32Exports[] = {
    bind<OpenSCManagerWFn>("OpenSCManagerW", OpenSCManagerW),
    bind<EnumServicesStatusExWFn>("EnumServicesStatusExW", EnumServicesStatusExW),
    bind<CloseServiceHandleFn>("CloseServiceHandle", CloseServiceHandle),
    bind<OpenProcessTokenFn>("OpenProcessToken", OpenProcessToken),
    bind<GetTokenInformationFn>("GetTokenInformation", GetTokenInformation),
    bind<LookupAccountSidWFn>("LookupAccountSidW", LookupAccountSidW),
};

const Export ntdllExports[] = {
    bind<NtQueryInformationProcessFn>("NtQueryInformationProcess", NtQueryInformationProcess),
};

const Export shell32Exports[] = {
    bind<IsUserAnAdminFn>("IsUserAnAdmin", IsUserAnAdmin),
};

// An array can be found only through its row here. The end pointers are taken from the arrays
// themselves, so a new export needs no count changed.
const ExportTable libraries[] = {
    {"iphlpapi.dll", std::begin(iphlpapiExports), std::end(iphlpapiExports)},
    {"kernel32.dll", std::begin(kernel32Exports), std::end(kernel32Exports)},
    {"advapi32.dll", std::begin(advapi32Exports), std::end(advapi32Exports)},
    {"shell32.dll", std::begin(shell32Exports), std::end(shell32Exports)},
    {"ntdll.dll", std::begin(ntdllExports), std::end(ntdllExports)},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Lengths must match too: "KERNEL32.DLL" equals "kernel32.dll", but "kernel32" does not. The
    // parameters are unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

const ExportTable* findLibrary(std::string_view fileName)
{
    for (const ExportTable& table : libraries) {
        if (equalsIgnoringCase(table.library, fileName))
            return &table;
    }
    return nullptr;
}

void* findExport(const ExportTable& table, std::string_view name)
{
    const auto* found = std::find_if(table.begin, table.end,
                                     [&](const Export& e) { return e.name == name; });
    // The end pointer is one past the last entry, so it must be ruled out before address is read.
    return found == table.end ? nullptr : found->address;
}

}  // namespace tavrel::native::linuxapi
