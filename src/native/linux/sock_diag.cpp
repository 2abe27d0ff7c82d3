// SPDX-License-Identifier: MIT
#include "sock_diag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "../native_api.h"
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

// Whether a tcp_info of `length` bytes holds the 8-byte field at `offset`:
// a kernel older than the field sends a shorter one.
constexpr bool holds(std::size_t length, std::size_t offset) { return length >= offset + 8; }

void decodeTraffic(std::span<const std::uint8_t> payload, SocketRecord& r)
{
    if (!countsBytes(r.state)) {
        r.traffic = RowTrafficNotApplicable;
        return;
    }
    const auto counts = tcpByteCounts(payload);
    if (!counts) {
        r.traffic = RowTrafficNoData;
        return;
    }
    r.traffic = RowTrafficCounted;
    r.bytesReceived = counts->received;
    r.bytesSent = counts->sent;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> diagAttribute(std::span<const std::uint8_t> payload,
                                                           std::uint16_t type)
{
    struct Attribute {
        std::uint16_t length;  // of the header and the value, before padding
        std::uint16_t type;
    };
    std::size_t offset = align4(sizeof(inet_diag_msg));
    while (offset <= payload.size() && payload.size() - offset >= sizeof(Attribute)) {
        const auto attribute = readAt<Attribute>(payload, offset);
        if (attribute.length < sizeof(Attribute) || attribute.length > payload.size() - offset)
            return std::nullopt;
        if ((attribute.type & NLA_TYPE_MASK) == type)
            return payload.subspan(offset + sizeof(Attribute), attribute.length - sizeof(Attribute));
        offset += align4(attribute.length);
    }
    return std::nullopt;
}

std::optional<ByteCounts> tcpByteCounts(std::span<const std::uint8_t> payload)
{
    constexpr std::size_t received = offsetof(tcp_info, tcpi_bytes_received);
    constexpr std::size_t sent = offsetof(tcp_info, tcpi_bytes_sent);
    const auto info = diagAttribute(payload, INET_DIAG_INFO);
    if (!info || !holds(info->size(), received) || !holds(info->size(), sent))
        return std::nullopt;
    return ByteCounts{readAt<std::uint64_t>(*info, received), readAt<std::uint64_t>(*info, sent)};
}

SocketRecord decodeRecord(std::span<const std::uint8_t> payload, bool traffic)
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
    // Two 32-bit words in the kernel's own order: the low word first.
    r.cookie = std::uint64_t(msg.id.idiag_cookie[1]) << 32 | msg.id.idiag_cookie[0];
    if (msg.idiag_family == AF_INET) {
        std::fill(r.localAddress.begin() + 4, r.localAddress.end(), 0);
        std::fill(r.remoteAddress.begin() + 4, r.remoteAddress.end(), 0);
    }
    if (traffic)
        decodeTraffic(payload, r);
    return r;
}

DiagStatus decodeDiagBatch(std::span<const std::uint8_t> datagram, std::uint32_t senderPort,
                           const DiagRequest& request, FamilyRecords& out)
{
    // Any process may send to our port; only the kernel answers a dump.
    if (senderPort != 0)
        return DiagStatus::More;
    const std::size_t startV4 = out.v4.size();
    const std::size_t startV6 = out.v6.size();
    const auto failed = [&](DiagStatus status) {
        out.v4.resize(startV4);
        out.v6.resize(startV6);
        return status;
    };
    std::size_t offset = 0;
    while (datagram.size() - offset >= HeaderSize) {
        const auto header = readAt<nlmsghdr>(datagram, offset);
        if (header.nlmsg_len < HeaderSize || header.nlmsg_len > datagram.size() - offset)
            return failed(DiagStatus::Failed);
        const auto payload = datagram.subspan(offset + HeaderSize, header.nlmsg_len - HeaderSize);
        offset += std::min(align4(header.nlmsg_len), datagram.size() - offset);

        // Not an answer to this request: neither its records nor its end count.
        if (header.nlmsg_seq != request.sequence)
            continue;
        // The kernel sets the flag once the tables changed under the dump in a
        // way it could not follow; the answer may then hold a socket twice or
        // miss one, so none of it may be used.
        if (header.nlmsg_flags & NLM_F_DUMP_INTR)
            return failed(DiagStatus::Interrupted);

        if (header.nlmsg_type == NLMSG_DONE) {
            // The dump's own result may ride along; a negative one means the
            // kernel gave up part way.
            if (payload.size() >= sizeof(int) && readAt<int>(payload, 0) < 0)
                return failed(DiagStatus::Failed);
            return DiagStatus::Done;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            // An error code of 0 is an acknowledgement, not a failure.
            if (payload.size() >= sizeof(int) && readAt<int>(payload, 0) == 0)
                continue;
            return failed(DiagStatus::Failed);
        }
        if (header.nlmsg_type == request.recordType) {
            if (payload.size() < sizeof(inet_diag_msg))
                return failed(DiagStatus::Failed);
            const std::uint8_t family = payload[offsetof(inet_diag_msg, idiag_family)];
            if (family == AF_INET)
                out.v4.push_back(decodeRecord(payload, request.traffic));
            else if (family == AF_INET6)
                out.v6.push_back(decodeRecord(payload, request.traffic));
        }
        // NLMSG_NOOP and anything newer: nothing to take
    }
    return DiagStatus::More;
}

namespace {

// How often a dump the kernel flags as interrupted is made again before the
// table counts as unreadable: a table that changes faster than it can be
// dumped will not settle by trying longer.
constexpr int DumpAttempts = 3;

std::uint32_t nextSequence()
{
    static std::atomic<std::uint32_t> sequence{1};
    return sequence.fetch_add(1, std::memory_order_relaxed);
}

// Sends one dump request (its header's sequence number is set here) and reads
// the answer into `out`.
// The extension bits of a request: a TCP dump with traffic asks for tcp_info.
std::uint8_t extensions(bool traffic)
{
    return traffic ? std::uint8_t(1u << (INET_DIAG_INFO - 1)) : 0;
}

template <typename Message>
DumpResult dumpOnce(Message message, std::uint16_t recordType, FamilyRecords& out)
{
    const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!socket) {
        // Out of descriptors or memory, the text tables would fail alike.
        if (errno == EMFILE || errno == ENFILE)
            return DumpResult::OutOfDescriptors;
        if (errno == ENOMEM || errno == ENOBUFS)
            return DumpResult::OutOfMemory;
        return DumpResult::Unavailable;
    }
    const int fd = socket.get();

    // Connected to the kernel, the socket takes no datagrams from other
    // processes (the kernel refuses them); the sender is checked all the same.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) != 0)
        return DumpResult::Unavailable;

    const DiagRequest request{nextSequence(), recordType, message.request.idiag_ext != 0};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = request.sequence;

    // A dump is answered at once; should the kernel stay silent anyway, give
    // up after a while and let the text tables answer, rather than hold the
    // scan forever.
    const timeval patience{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));

    if (::send(fd, &message, sizeof(message), 0) != static_cast<ssize_t>(sizeof(message)))
        return DumpResult::Unavailable;

    // The kernel fills one batch of at most 32 KiB per read (netlink_recvmsg
    // caps its allocation there), so twice that never truncates.
    constexpr std::size_t BufferSize = 64 * 1024;
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize);
    const std::size_t startV4 = out.v4.size();
    const std::size_t startV6 = out.v6.size();
    DumpResult result = DumpResult::Unavailable;
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof(sender);
        const ssize_t n = ::recvfrom(fd, buffer.get(), BufferSize, 0,
                                     reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const DiagStatus status = decodeDiagBatch({buffer.get(), static_cast<std::size_t>(n)},
                                                  sender.nl_pid, request, out);
        if (status == DiagStatus::More)
            continue;
        if (status == DiagStatus::Done)
            return DumpResult::Complete;
        if (status == DiagStatus::Interrupted)
            result = DumpResult::Interrupted;
        break;
    }
    out.v4.resize(startV4);
    out.v6.resize(startV6);
    return result;
}

struct ByFamilyRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

DumpResult dumpFamily(std::uint8_t family, std::uint8_t protocol, bool traffic,
                      FamilyRecords& out)
{
    ByFamilyRequest message{};
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = protocol;
    message.request.idiag_states = protocol == IPPROTO_TCP ? ShownStates : EveryState;
    // Without counts the fixed record has all we need; UDP has no statistics.
    message.request.idiag_ext = protocol == IPPROTO_TCP ? extensions(traffic) : 0;
    return dumpOnce(message, SOCK_DIAG_BY_FAMILY, out);
}

// The TCP dump of the original request format serves both families in one
// walk of the kernel's tables, where a request by family walks them once per
// family and skips the other family's sockets: at tens of thousands of
// sockets that second walk is most of a dump's cost.
DumpResult dumpTcpBothFamilies(bool traffic, FamilyRecords& out)
{
    struct {
        nlmsghdr header;
        inet_diag_req request;
    } message{};
    message.header.nlmsg_type = TCPDIAG_GETSOCK;
    message.request.idiag_states = ShownStates;
    message.request.idiag_ext = extensions(traffic);
    return dumpOnce(message, TCPDIAG_GETSOCK, out);
}

template <typename Dump>
DumpResult retried(Dump dump)
{
    DumpResult result = DumpResult::Interrupted;
    for (int attempt = 0; attempt < DumpAttempts && result == DumpResult::Interrupted; ++attempt)
        result = dump();
    return result;
}

}  // namespace

DumpResult dumpSockets(std::uint8_t protocol, Families families, FamilyRecords& out,
                       bool traffic)
{
    if (protocol == IPPROTO_TCP && families == Families::both) {
        const DumpResult both = retried([&] { return dumpTcpBothFamilies(traffic, out); });
        if (both != DumpResult::Unavailable)
            return both;
    }
    // One dump a family: UDP, which never had the original format, a single
    // family, and kernels without that format.
    const std::size_t startV4 = out.v4.size();
    for (const std::uint8_t family : {AF_INET, AF_INET6}) {
        if ((family == AF_INET && families == Families::v6)
            || (family == AF_INET6 && families == Families::v4))
            continue;
        const DumpResult result = retried([&] { return dumpFamily(family, protocol, traffic, out); });
        if (result != DumpResult::Complete) {
            out.v4.resize(startV4);
            return result;
        }
    }
    return DumpResult::Complete;
}

}  // namespace tavrel::native::linuxapi
