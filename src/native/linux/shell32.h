// SPDX-License-Identifier: MIT
#pragma once

// "shell32.dll" on Linux: the administrator check (effective uid 0).

#include "../native_api.h"

namespace tavrel::native::linuxapi {

IsUserAnAdminFn IsUserAnAdmin;

}  // namespace tavrel::native::linuxapi
