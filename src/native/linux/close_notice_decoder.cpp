// SPDX-License-Identifier: MIT
#include "close_notice_decoder.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "mib_tables.h"
#include "sock_diag.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

bool isLinkLocal(const std::uint8_t* address) { return address[0] == 0xfe && (address[1] & 0xc0) == 0x80; }

// One message's payload (at least an inet_diag_msg) as a notice; false when
// it is not one we can read.
bool decodeNotice(std::span<const std::uint8_t> payload, SocketCloseNotice& notice)
{
    const std::uint8_t family = payload[offsetof(inet_diag_msg, idiag_family)];
    if (family != AF_INET && family != AF_INET6)
        return false;
    // The group a notice came through names its protocol, but a datagram does
    // not say which group it came through; the kernel puts the protocol in
    // every notice as an attribute.
    const auto protocol = diagAttribute(payload, INET_DIAG_PROTOCOL);
    if (!protocol || protocol->empty())
        return false;
    const std::uint8_t protocolNumber = (*protocol)[0];
    if (protocolNumber != IPPROTO_TCP && protocolNumber != IPPROTO_UDP)
        return false;

    // The fixed part decodes as a dump's record does: the same layer, the same
    // reading of addresses, ports and cookie.
    const SocketRecord record = decodeRecord(payload);
    notice.addressFamily = family == AF_INET ? AfInet : AfInet6;
    notice.protocol = protocolNumber;
    std::memcpy(notice.localAddress, record.localAddress.data(), 16);
    std::memcpy(notice.remoteAddress, record.remoteAddress.data(), 16);
    notice.localPort = record.localPort;
    notice.remotePort = record.remotePort;
    // As in the tables: a link-local address is ambiguous without the device.
    const bool linkLocal = family == AF_INET6
                           && (isLinkLocal(notice.localAddress) || isLinkLocal(notice.remoteAddress));
    notice.scopeId = linkLocal ? record.interfaceIndex : 0;
    notice.cookie = record.cookie;
    std::uint32_t uid = 0;
    std::memcpy(&uid, payload.data() + offsetof(inet_diag_msg, idiag_uid), sizeof(uid));
    notice.uid = uid;

    if (protocolNumber == IPPROTO_UDP) {
        notice.stateCode = 0;
        notice.traffic = {RowTrafficNotApplicable, 0, 0, 0};
        return true;
    }
    notice.stateCode = mibTcpState(record.state);
    // A socket is destroyed once closed, so its state is nearly always CLOSE;
    // its counts are those of its whole life, whatever that state.
    if (const auto counts = tcpByteCounts(payload))
        notice.traffic = {RowTrafficCounted, 0, counts->received, counts->sent};
    else
        notice.traffic = {RowTrafficNoData, 0, 0, 0};
    return true;
}

}  // namespace

std::size_t decodeCloseNotices(std::span<const std::uint8_t> datagram, std::uint32_t senderPort,
                               std::vector<SocketCloseNotice>& out)
{
    if (senderPort != 0)
        return 0;
    std::size_t unreadable = 0;
    std::size_t offset = 0;
    while (datagram.size() - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, datagram.data() + offset, sizeof(header));
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size() - offset)
            return unreadable + 1;  // the rest cannot be split into messages
        const auto payload =
            datagram.subspan(offset + sizeof(nlmsghdr), header.nlmsg_len - sizeof(nlmsghdr));
        offset += std::min(align4(header.nlmsg_len), datagram.size() - offset);
        if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY)
            continue;  // NLMSG_NOOP and the like: no socket in it
        SocketCloseNotice notice;
        if (payload.size() >= sizeof(inet_diag_msg) && decodeNotice(payload, notice))
            out.push_back(notice);
        else
            ++unreadable;
    }
    return unreadable;
}

}  // namespace tavrel::native::linuxapi
