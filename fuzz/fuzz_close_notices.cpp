// SPDX-License-Identifier: MIT
// The reading of a datagram from the destroy groups, and each notice in the
// tables' texts. Input: one netlink datagram, as if from the kernel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "native/close_notices.h"
#include "native/linux/close_notice_decoder.h"

using namespace tavrel::native;
using namespace tavrel::native::linuxapi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<SocketCloseNotice> notices;
    const std::size_t unreadable = decodeCloseNotices({data, size}, 0, notices);
    // Each notice and each unreadable message took a netlink header at least.
    if ((notices.size() + unreadable) * 16 > size + 16)
        std::abort();
    for (const SocketCloseNotice& n : notices) {
        if (n.protocol != 6 && n.protocol != 17)
            std::abort();
        if (n.addressFamily != AfInet && n.addressFamily != AfInet6)
            std::abort();
        // Counts only for TCP, and only where counted.
        if (n.traffic.status != RowTrafficCounted
            && (n.traffic.bytesReceived || n.traffic.bytesSent))
            std::abort();
        if (n.protocol == 17 && (n.traffic.status != RowTrafficNotApplicable || n.stateCode))
            std::abort();
        const ClosedSocket closed = closedSocketOf(n);
        if (closed.localAddress.empty() || closed.remoteAddress.empty())
            std::abort();
    }
    // Nothing from anyone but the kernel.
    std::vector<SocketCloseNotice> forged;
    if (decodeCloseNotices({data, size}, 1, forged) != 0 || !forged.empty())
        std::abort();
    return 0;
}
