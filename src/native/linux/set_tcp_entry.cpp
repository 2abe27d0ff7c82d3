// SPDX-License-Identifier: MIT
#include "set_tcp_entry.h"

#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "../little_endian.h"
#include "posix_io.h"
#include "sock_diag.h"

namespace tavrel::native::linuxapi {

namespace {

// Closes a TCP connection by exchanging netlink messages with the kernel. SetTcpEntry turns a row
// into a socket id, looks the socket up to learn its cookie, then destroys it; DestroyTcpSocket
// already has the cookie and goes straight to the destroy step. Both open a socket for the one
// call and use exchange, which reads datagrams until a parser recognises the answer by its
// sequence number. Failures travel as positive errno values until resultCodeOf turns them into
// Windows codes.
constexpr std::uint32_t ErrorNotEnoughMemory = 8;
constexpr std::uint32_t ErrorGenFailure = 31;

// MIB_TCPROW offsets.
constexpr std::size_t StateOffset = 0;
constexpr std::size_t LocalAddressOffset = 4;
constexpr std::size_t LocalPortOffset = 8;
constexpr std::size_t RemoteAddressOffset = 12;
constexpr std::size_t RemotePortOffset = 16;

// Takes the port from the first two bytes of its field, high byte first: 0x01 0xBB gives 443.
// Later bytes of the field are ignored.
std::uint16_t readPort(const std::uint8_t* at)
{
    return std::uint16_t(at[0] << 8 | at[1]);
}

std::uint16_t toNetworkOrder(std::uint16_t port)
{
    // Building the value from bytes gives the same memory layout on any host: 443 is stored as
    // 0x01 0xBB.
    const std::uint8_t bytes[2] = {std::uint8_t(port >> 8), std::uint8_t(port)};
    std::uint16_t value;
    std::memcpy(&value, bytes, 2);
    return value;
}

// A sock_diag socket that gives up on a silent kernel rather than hold the
// worker forever; the kernel answers at once.
UniqueFd diagSocket()
{
    UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (socket) {
        // The five seconds apply to each recv, not to the whole exchange. When they run out, recv
        // fails with EAGAIN, which resultCodeOf reports as ErrorGenFailure.
        const timeval patience{5, 0};
        ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
    }
    return socket;
}

// Sends `message` and reads datagrams until `answerOf` finds the answer to it;
// an errno when sending or receiving fails.
template <typename AnswerOf>
auto exchange(int fd, const DiagSocketRequest& message, AnswerOf answerOf)
    -> std::variant<std::invoke_result_t<AnswerOf, std::span<const std::uint8_t>>, int>
{
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof(message), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof(kernel)) != static_cast<ssize_t>(sizeof(message)))
        return errno;
    // An answer holds one record, or an error code with our request echoed
    // after it: a page holds either whole.
    alignas(nlmsghdr) std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of zero bytes sets no errno, so EPROTO stands in for it.
        if (n <= 0)
            return n < 0 ? errno : EPROTO;
        auto answer = answerOf({buffer, static_cast<std::size_t>(n)});
        // An empty result means that this datagram did not answer the request, so the next one is
        // read. The optional returned from here therefore has a value, which is why callers
        // dereference it without a check.
        if (answer)
            return answer;
    }
}

std::uint32_t destroy(int fd, const TcpSocketId& socket, std::uint32_t sequence)
{
    const auto message = socketRequest(SOCK_DESTROY, socket, sequence);
    if (!message)
        return ErrorInvalidParameter;
    const auto answer = exchange(fd, *message, [&](std::span<const std::uint8_t> datagram) {
        return destroyAnswer(datagram, sequence);
    });
    if (const int* error = std::get_if<int>(&answer))
        return resultCodeOf(*error);
    return resultCodeOf(*std::get<0>(answer));
}

}  // namespace

std::optional<TcpSocketId> socketIdOfRow(const std::uint8_t* row)
{
    if (!row || readU32(row + StateOffset) != MibTcpStateDeleteTcb)
        return std::nullopt;
    TcpSocketId socket;
    socket.addressFamily = AfInet;
    // Addresses are in network order in the row as in the id.
    std::memcpy(socket.localAddress, row + LocalAddressOffset, 4);
    std::memcpy(socket.remoteAddress, row + RemoteAddressOffset, 4);
    socket.localPort = readPort(row + LocalPortOffset);
    socket.remotePort = readPort(row + RemotePortOffset);
    return socket;
}

std::optional<DiagSocketRequest> socketRequest(std::uint16_t type, const TcpSocketId& socket,
                                               std::uint32_t sequence)
{
    if (socket.addressFamily != AfInet && socket.addressFamily != AfInet6)
        return std::nullopt;
    const bool v6 = socket.addressFamily == AfInet6;
    DiagSocketRequest message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = type;
    // A successful destroy sends back no record, so an acknowledgement is requested; it arrives as
    // an NLMSG_ERROR with code 0, which errorOf reads. A lookup is answered by its record and
    // needs none.
    message.header.nlmsg_flags = NLM_F_REQUEST | (type == SOCK_DESTROY ? NLM_F_ACK : 0);
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = v6 ? AF_INET6 : AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The source is our end.
    const std::size_t addressSize = v6 ? 16 : 4;
    std::memcpy(message.request.id.idiag_src, socket.localAddress, addressSize);
    std::memcpy(message.request.id.idiag_dst, socket.remoteAddress, addressSize);
    message.request.id.idiag_sport = toNetworkOrder(socket.localPort);
    message.request.id.idiag_dport = toNetworkOrder(socket.remotePort);
    message.request.id.idiag_if = v6 ? socket.scopeId : 0;
    // The low word goes first, matching how decodeRecord joins the two: 0x0000000500000007 becomes
    // 7 and 5. A zero cookie must be sent as INET_DIAG_NOCOOKIE in both words, because the kernel
    // would compare zeros like a real cookie.
    if (socket.cookie) {
        message.request.id.idiag_cookie[0] = std::uint32_t(socket.cookie);
        message.request.id.idiag_cookie[1] = std::uint32_t(socket.cookie >> 32);
    } else {
        message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    }
    return message;
}

namespace {

// Calls `visit(header, payload)` for each whole message of the datagram with
// `sequence` until it returns an answer.
template <typename Answer, typename Visit>
std::optional<Answer> firstAnswer(std::span<const std::uint8_t> datagram, std::uint32_t sequence,
                                  Visit visit)
{
    std::size_t offset = 0;
    // The step at the end of the loop never moves offset past the end, so this unsigned
    // subtraction cannot wrap.
    while (datagram.size() - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, datagram.data() + offset, sizeof(header));
        // A length below the header size would make the payload length wrap, and one beyond the
        // remaining bytes would read past the datagram. Either ends the search without an answer.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size() - offset)
            return std::nullopt;
        const auto payload =
            datagram.subspan(offset + sizeof(nlmsghdr), header.nlmsg_len - sizeof(nlmsghdr));
        if (header.nlmsg_seq == sequence) {
            if (std::optional<Answer> answer = visit(header, payload))
                return answer;
        }
        // Messages start on 4-byte boundaries, but the last may lack its padding: a final message
        // of 37 bytes advances by 37, not 40.
        offset += std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), datagram.size() - offset);
    }
    return std::nullopt;
}

// The errno of an NLMSG_ERROR message: the kernel writes -errno, 0 for
// success. Anything else is no errno at all.
std::optional<int> errorOf(const nlmsghdr& header, std::span<const std::uint8_t> payload)
{
    if (header.nlmsg_type != NLMSG_ERROR || payload.size() < sizeof(int))
        return std::nullopt;
    int error = 0;
    std::memcpy(&error, payload.data(), sizeof(error));
    // -2 becomes 2 (ENOENT) and 0 stays 0. A positive code, or the minimum int, which has no
    // positive counterpart, becomes EPROTO.
    return error <= 0 && error > std::numeric_limits<int>::min() ? -error : EPROTO;
}

}  // namespace

std::optional<int> destroyAnswer(std::span<const std::uint8_t> datagram, std::uint32_t sequence)
{
    return firstAnswer<int>(datagram, sequence, errorOf);
}

std::optional<LookupAnswer> lookupAnswer(std::span<const std::uint8_t> datagram,
                                         std::uint32_t sequence)
{
    // An error code of 0 is turned into EPROTO here, because SetTcpEntry hands the int alternative
    // to resultCodeOf, where 0 would report success although nothing had been destroyed.
    return firstAnswer<LookupAnswer>(
        datagram, sequence,
        [](const nlmsghdr& header, std::span<const std::uint8_t> payload) -> std::optional<LookupAnswer> {
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY) {
                // decodeRecord copies a whole inet_diag_msg without checking the length, so the
                // check has to come first.
                if (payload.size() < sizeof(inet_diag_msg))
                    return LookupAnswer(EPROTO);
                return LookupAnswer(decodeRecord(payload));
            }
            // A lookup is not acknowledged: an error message is its failure.
            if (const auto error = errorOf(header, payload))
                return LookupAnswer(*error ? *error : EPROTO);
            return std::nullopt;
        });
}

bool isTheSocketAskedFor(const SocketRecord& found, const TcpSocketId& asked)
{
    // The comparison covers the full address arrays. For IPv4, decodeRecord clears everything
    // after the fourth byte, so the id asked for must hold zeros there too.
    return found.state != TCP_LISTEN && found.localPort == asked.localPort
           && found.remotePort == asked.remotePort
           && std::equal(found.localAddress.begin(), found.localAddress.end(), asked.localAddress)
           && std::equal(found.remoteAddress.begin(), found.remoteAddress.end(), asked.remoteAddress);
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
    auto socket = socketIdOfRow(static_cast<const std::uint8_t*>(row));
    if (!socket)
        return ErrorInvalidParameter;
    const UniqueFd fd = diagSocket();
    if (!fd)
        return resultCodeOf(errno);
    // Dereferenced below without a check, since socketIdOfRow sets AfInet, a family that
    // socketRequest accepts.
    const auto lookup = socketRequest(SOCK_DIAG_BY_FAMILY, *socket, 1);
    const auto answer = exchange(fd.get(), *lookup, [](std::span<const std::uint8_t> datagram) {
        return lookupAnswer(datagram, 1);
    });
    if (const int* error = std::get_if<int>(&answer))
        return resultCodeOf(*error);
    const LookupAnswer& found = *std::get<0>(answer);
    // The check above covers a failed send or receive; this one covers an error that the kernel
    // gave as its answer.
    if (const int* error = std::get_if<int>(&found))
        return resultCodeOf(*error);
    const SocketRecord& record = std::get<SocketRecord>(found);
    // A record with a zero cookie is refused as well, since socketRequest would turn it into a
    // request without a cookie check.
    if (!isTheSocketAskedFor(record, *socket) || !record.cookie)
        return ErrorNotFound;
    // The cookie holds the kernel to that very socket, should the connection
    // end between the two requests.
    socket->cookie = record.cookie;
    // The same netlink socket is reused, so a new sequence number keeps any leftover message of
    // the lookup from being taken as the result of the destroy.
    return destroy(fd.get(), *socket, 2);
}

std::uint32_t DestroyTcpSocket(const TcpSocketId* socket)
{
    // A zero cookie would disable the kernel's check, and the endpoints alone could then select a
    // different socket, so it is rejected before anything is opened.
    if (!socket || !socket->cookie)
        return ErrorInvalidParameter;
    const UniqueFd fd = diagSocket();
    if (!fd)
        return resultCodeOf(errno);
    return destroy(fd.get(), *socket, 1);
}

}  // namespace tavrel::native::linuxapi
