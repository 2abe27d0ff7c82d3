// SPDX-License-Identifier: MIT
#include "set_tcp_entry.h"

#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "posix_io.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr std::uint32_t ErrorNotEnoughMemory = 8;
constexpr std::uint32_t ErrorGenFailure = 31;

// MIB_TCPROW offsets.
constexpr std::size_t StateOffset = 0;
constexpr std::size_t LocalAddressOffset = 4;
constexpr std::size_t LocalPortOffset = 8;
constexpr std::size_t RemoteAddressOffset = 12;
constexpr std::size_t RemotePortOffset = 16;

std::uint32_t readU32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16
           | std::uint32_t(at[3]) << 24;
}

std::uint32_t destroy(const DestroyRequest& message)
{
    const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!socket)
        return resultCodeOf(errno);
    const int fd = socket.get();
    // The kernel answers at once; should it stay silent anyway, give up rather
    // than hold the worker forever.
    const timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof(message), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof(kernel)) != static_cast<ssize_t>(sizeof(message)))
        return resultCodeOf(errno);

    // The acknowledgement echoes our request after its error code; a buffer
    // of a page holds it whole.
    alignas(nlmsghdr) std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? resultCodeOf(errno) : ErrorGenFailure;
        if (const auto error =
                destroyAnswer({buffer, static_cast<std::size_t>(n)}, message.header.nlmsg_seq))
            return resultCodeOf(*error);
    }
}

}  // namespace

std::optional<DestroyRequest> destroyRequestFor(const std::uint8_t* row, std::uint32_t sequence)
{
    if (!row || readU32(row + StateOffset) != MibTcpStateDeleteTcb)
        return std::nullopt;
    DestroyRequest message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DESTROY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // Addresses and ports are in network order in the row as in the request:
    // the bytes go over as they stand. The source is our end.
    std::memcpy(&message.request.id.idiag_src[0], row + LocalAddressOffset, 4);
    std::memcpy(&message.request.id.idiag_sport, row + LocalPortOffset, 2);
    std::memcpy(&message.request.id.idiag_dst[0], row + RemoteAddressOffset, 4);
    std::memcpy(&message.request.id.idiag_dport, row + RemotePortOffset, 2);
    message.request.id.idiag_if = 0;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return message;
}

std::optional<int> destroyAnswer(std::span<const std::uint8_t> datagram, std::uint32_t sequence)
{
    std::size_t offset = 0;
    while (datagram.size() - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, datagram.data() + offset, sizeof(header));
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size() - offset)
            return std::nullopt;
        const std::size_t payload = header.nlmsg_len - sizeof(nlmsghdr);
        if (header.nlmsg_type == NLMSG_ERROR && header.nlmsg_seq == sequence
            && payload >= sizeof(int)) {
            int error = 0;
            std::memcpy(&error, datagram.data() + offset + sizeof(nlmsghdr), sizeof(error));
            // The kernel writes -errno; 0 acknowledges success. Anything
            // else is no errno at all.
            return error <= 0 && error > std::numeric_limits<int>::min() ? -error : EPROTO;
        }
        offset += std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), datagram.size() - offset);
    }
    return std::nullopt;
}

std::uint32_t resultCodeOf(int error)
{
    switch (error) {
    case 0:
        return NoError;
    case EPERM:
    case EACCES:
        return ErrorAccessDenied;
    case ENOENT:
        return ErrorNotFound;
    // A kernel without CONFIG_INET_DIAG_DESTROY answers EOPNOTSUPP; one without
    // netlink sock_diag refuses the socket itself.
    case EOPNOTSUPP:
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
        return ErrorNotSupported;
    case ENOMEM:
    case ENOBUFS:
    case EMFILE:
    case ENFILE:
        return ErrorNotEnoughMemory;
    default:
        return ErrorGenFailure;
    }
}

std::uint32_t SetTcpEntry(void* row)
{
    const auto message = destroyRequestFor(static_cast<const std::uint8_t*>(row), 1);
    if (!message)
        return ErrorInvalidParameter;
    return destroy(*message);
}

}  // namespace tavrel::native::linuxapi
