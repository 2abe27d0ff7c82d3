// SPDX-License-Identifier: MIT
#pragma once

// "kernel32.dll" on Linux: the process list, process handles, image paths and
// termination, with the contracts of the Windows functions.

#include "../native_api.h"

namespace tavrel::native::linuxapi {

CreateToolhelp32SnapshotFn CreateToolhelp32Snapshot;
Process32WFn Process32FirstW;
Process32WFn Process32NextW;
OpenProcessFn OpenProcess;
QueryFullProcessImageNameWFn QueryFullProcessImageNameW;
CloseHandleFn CloseHandle;
TerminateProcessFn TerminateProcess;

}  // namespace tavrel::native::linuxapi
