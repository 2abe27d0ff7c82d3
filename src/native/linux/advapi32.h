// SPDX-License-Identifier: MIT
#pragma once

// "advapi32.dll" on Linux: the service list, where a service is a systemd unit
// and a process hosts the unit whose cgroup it runs in (advapi32.cpp); and the
// user a process runs as, through a token that holds its real uid (tokens.cpp).

#include "../native_api.h"

namespace tavrel::native::linuxapi {

OpenSCManagerWFn OpenSCManagerW;
EnumServicesStatusExWFn EnumServicesStatusExW;
CloseServiceHandleFn CloseServiceHandle;
OpenProcessTokenFn OpenProcessToken;
GetTokenInformationFn GetTokenInformation;
LookupAccountSidWFn LookupAccountSidW;

// The SID our tokens give a Linux user: S-1-22-1-<uid>, the authority and
// first sub-authority that name Unix users.
inline constexpr std::uint8_t UnixSidAuthority = 22;
inline constexpr std::uint32_t UnixUserSubAuthority = 1;

}  // namespace tavrel::native::linuxapi
