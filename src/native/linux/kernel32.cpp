// SPDX-License-Identifier: MIT
// Placeholder until the Linux process functions land.
#include "kernel32.h"
namespace tavrel::native::linuxapi {
Handle CreateToolhelp32Snapshot(std::uint32_t, std::uint32_t) { return InvalidHandle; }
std::int32_t Process32FirstW(Handle, void*) { return 0; }
std::int32_t Process32NextW(Handle, void*) { return 0; }
Handle OpenProcess(std::uint32_t, std::int32_t, std::uint32_t) { return 0; }
std::int32_t QueryFullProcessImageNameW(Handle, std::uint32_t, char16_t*, std::uint32_t*) { return 0; }
std::int32_t CloseHandle(Handle) { return 0; }
std::int32_t TerminateProcess(Handle, std::uint32_t) { return 0; }
}  // namespace tavrel::native::linuxapi
