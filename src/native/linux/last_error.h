// SPDX-License-Identifier: MIT
#pragma once

// The calling thread's last error, as our exports leave it for GetLastError:
// set by a call that fails, left alone by one that succeeds.

#include <cstdint>

namespace tavrel::native::linuxapi {

void setLastError(std::uint32_t error);
std::uint32_t lastError();

// The error of a failed /proc access as the Windows call would give it: a
// process that does not exist (any more) is an invalid parameter, anything
// else a refusal.
std::uint32_t errorOfErrno(int error);

}  // namespace tavrel::native::linuxapi
