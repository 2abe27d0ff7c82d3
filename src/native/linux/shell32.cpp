// SPDX-License-Identifier: MIT
#include "shell32.h"

#include <unistd.h>

namespace tavrel::native::linuxapi {

// Administrator rights on Linux are the effective uid of root.
std::int32_t IsUserAnAdmin()
{
    return geteuid() == 0 ? 1 : 0;
}

}  // namespace tavrel::native::linuxapi
