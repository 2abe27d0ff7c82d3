// SPDX-License-Identifier: MIT
// Placeholder until the Linux service functions land.
#include "advapi32.h"
namespace tavrel::native::linuxapi {
Handle OpenSCManagerW(const char16_t*, const char16_t*, std::uint32_t) { return 0; }
std::int32_t EnumServicesStatusExW(Handle, std::int32_t, std::uint32_t, std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*, const char16_t*) { return 0; }
std::int32_t CloseServiceHandle(Handle) { return 0; }
}  // namespace tavrel::native::linuxapi
