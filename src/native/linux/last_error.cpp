// SPDX-License-Identifier: MIT
#include "last_error.h"

#include <cerrno>

#include "../native_api.h"

namespace tavrel::native::linuxapi {

namespace {

// Keeps one error code per thread, starting at NoError, so threads cannot overwrite each other's
// failures.
thread_local std::uint32_t currentError = NoError;

}  // namespace

void setLastError(std::uint32_t error)
{
    currentError = error;
}

std::uint32_t lastError()
{
    return currentError;
}

std::uint32_t errorOfErrno(int error)
{
    // Even an errno of 0 comes out as ErrorAccessDenied, not as success.
    return error == ENOENT || error == ESRCH ? ErrorInvalidParameter : ErrorAccessDenied;
}

}  // namespace tavrel::native::linuxapi
