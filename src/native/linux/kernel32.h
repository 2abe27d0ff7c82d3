// SPDX-License-Identifier: MIT
#pragma once

// "kernel32.dll" on Linux: the process list, process handles, image paths,
// start times and termination, with the contracts of the Windows functions.

#include "../native_api.h"

namespace tavrel::native::linuxapi {

CreateToolhelp32SnapshotFn CreateToolhelp32Snapshot;
Process32WFn Process32FirstW;
Process32WFn Process32NextW;
OpenProcessFn OpenProcess;
QueryFullProcessImageNameWFn QueryFullProcessImageNameW;
CloseHandleFn CloseHandle;
TerminateProcessFn TerminateProcess;
GetProcessTimesFn GetProcessTimes;
GetLastErrorFn GetLastError;

// Not an export: whether the executable of an open process has been deleted
// (no name links to it any more), which only Linux allows while it runs.
// False for a handle that is no process or cannot be queried.
bool isImageDeleted(Handle process);

}  // namespace tavrel::native::linuxapi
