// SPDX-License-Identifier: MIT
// The reading of the kernel's answer to a SOCK_DESTROY request. Input: one
// netlink datagram; the sequence number asked for is its first byte.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "native/linux/set_tcp_entry.h"

using namespace tavrel::native::linuxapi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t sequence = size > 0 ? data[0] : 0;
    if (const auto error = destroyAnswer({data, size}, sequence)) {
        if (*error < 0)
            std::abort();  // an errno, never a negative number
        (void)resultCodeOf(*error);
    }
    return 0;
}
