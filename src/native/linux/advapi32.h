// SPDX-License-Identifier: MIT
#pragma once

// "advapi32.dll" on Linux: the service list, where a service is a systemd unit
// and a process hosts the unit whose cgroup it runs in.

#include "../native_api.h"

namespace tavrel::native::linuxapi {

OpenSCManagerWFn OpenSCManagerW;
EnumServicesStatusExWFn EnumServicesStatusExW;
CloseServiceHandleFn CloseServiceHandle;

}  // namespace tavrel::native::linuxapi
