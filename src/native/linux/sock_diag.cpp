// SPDX-License-Identifier: MIT
#include "sock_diag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "posix_io.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr std::size_t HeaderSize = sizeof(nlmsghdr);

constexpr std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

template <typename T>
T readAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

std::uint16_t fromNetworkOrder(std::uint16_t value)
{
    const auto* b = reinterpret_cast<const std::uint8_t*>(&value);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

SocketRecord decodeRecord(std::span<const std::uint8_t> payload)
{
    SocketRecord r;
    const auto msg = readAt<inet_diag_msg>(payload, 0);
    r.state = msg.idiag_state;
    r.localPort = fromNetworkOrder(msg.id.idiag_sport);
    r.remotePort = fromNetworkOrder(msg.id.idiag_dport);
    // The kernel keeps addresses as big-endian words, so their bytes are
    // already in network order; an IPv4 address fills the first word only.
    std::memcpy(r.localAddress.data(), msg.id.idiag_src, 16);
    std::memcpy(r.remoteAddress.data(), msg.id.idiag_dst, 16);
    r.interfaceIndex = msg.id.idiag_if;
    r.inode = msg.idiag_inode;
    if (msg.idiag_family == AF_INET) {
        std::fill(r.localAddress.begin() + 4, r.localAddress.end(), 0);
        std::fill(r.remoteAddress.begin() + 4, r.remoteAddress.end(), 0);
    }
    return r;
}

}  // namespace

DiagStatus decodeDiagBatch(std::span<const std::uint8_t> datagram, std::uint8_t family,
                           SocketRecords& out)
{
    std::size_t offset = 0;
    while (datagram.size() - offset >= HeaderSize) {
        const auto header = readAt<nlmsghdr>(datagram, offset);
        if (header.nlmsg_len < HeaderSize || header.nlmsg_len > datagram.size() - offset)
            return DiagStatus::Failed;
        const auto payload = datagram.subspan(offset + HeaderSize, header.nlmsg_len - HeaderSize);

        switch (header.nlmsg_type) {
        case NLMSG_DONE:
            // The dump's own result may ride along; a negative one means the
            // kernel gave up part way.
            if (payload.size() >= sizeof(int) && readAt<int>(payload, 0) < 0)
                return DiagStatus::Failed;
            return DiagStatus::Done;
        case NLMSG_ERROR:
            // An error code of 0 is an acknowledgement, not a failure.
            if (payload.size() >= sizeof(int) && readAt<int>(payload, 0) == 0)
                break;
            return DiagStatus::Failed;
        case SOCK_DIAG_BY_FAMILY:
            if (payload.size() < sizeof(inet_diag_msg))
                return DiagStatus::Failed;
            if (payload[offsetof(inet_diag_msg, idiag_family)] == family)
                out.push_back(decodeRecord(payload));
            break;
        default:
            break;  // NLMSG_NOOP and anything newer: nothing to take
        }
        offset += std::min(align4(header.nlmsg_len), datagram.size() - offset);
    }
    return DiagStatus::More;
}

bool dumpSockets(std::uint8_t family, std::uint8_t protocol, SocketRecords& out)
{
    const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!socket)
        return false;
    const int fd = socket.get();

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = protocol;
    message.request.idiag_states = ~0u;  // every state, TIME_WAIT and NEW_SYN_RECV included
    message.request.idiag_ext = 0;       // no extensions: the fixed record has all we need

    // A dump is answered at once; should the kernel stay silent anyway, give
    // up after a while and let the text tables answer, rather than hold the
    // scan forever.
    const timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof(kernel)) != static_cast<ssize_t>(sizeof(message)))
        return false;

    // The kernel fills one batch of at most 32 KiB per read (netlink_recvmsg
    // caps its allocation there), so twice that never truncates.
    constexpr std::size_t BufferSize = 64 * 1024;
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize);
    const std::size_t start = out.size();
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.get(), BufferSize, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        switch (decodeDiagBatch({buffer.get(), static_cast<std::size_t>(n)}, family, out)) {
        case DiagStatus::More:
            continue;
        case DiagStatus::Done:
            return true;
        case DiagStatus::Failed:
            break;
        }
        break;
    }
    out.resize(start);
    return false;
}

}  // namespace tavrel::native::linuxapi
