// SPDX-License-Identifier: MIT
#pragma once

// "ntdll.dll" on Linux: the one information class of a process the program
// asks for, its command line.

#include "../native_api.h"

namespace tavrel::native::linuxapi {

NtQueryInformationProcessFn NtQueryInformationProcess;

}  // namespace tavrel::native::linuxapi
