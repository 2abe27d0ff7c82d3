// SPDX-License-Identifier: MIT
// The Linux socket-table decoders on arbitrary bytes: a sock_diag dump batch
// (its records' attributes read for byte counts when the first byte asks),
// /proc/net text and descriptor link texts; what they decode is then written
// as MIB rows, whose size must follow from the row count; and socket counts
// text.
#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "native/linux/mib_tables.h"
#include "native/linux/proc_net.h"
#include "native/linux/sock_diag.h"
#include "native/linux/socket_owners.h"
#include "native/linux/socket_record.h"
#include "native/native_api.h"

using namespace tavrel::native;
using namespace tavrel::native::linuxapi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool v6 = data[0] & 1;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);

    // From the kernel, answering the request its first message answers (any
    // later one may answer another), in the record type the first byte picks.
    FamilyRecords dumped;
    std::uint32_t sequence = 0;
    if (rest.size() >= 12)
        std::memcpy(&sequence, rest.data() + 8, sizeof sequence);
    const auto recordType =
        static_cast<std::uint16_t>((data[0] & 4) ? TCPDIAG_GETSOCK : SOCK_DIAG_BY_FAMILY);
    const bool traffic = data[0] & 8;
    decodeDiagBatch(rest, 0, {sequence, recordType, traffic}, dumped);
    SocketRecords& records = v6 ? dumped.v6 : dumped.v4;
    for (const SocketRecord& r : records) {
        // Counts only where asked, and only for a connection.
        if (!traffic && r.traffic != RowTrafficNotAsked)
            std::abort();
        if (r.traffic == RowTrafficCounted && !countsBytes(r.state))
            std::abort();
        if (r.traffic != RowTrafficCounted && (r.bytesReceived || r.bytesSent))
            std::abort();
    }
    parseProcNet({reinterpret_cast<const char*>(rest.data()), rest.size()}, v6, records);
    socketInodeOfLink({reinterpret_cast<const char*>(rest.data()), rest.size()});
    SocketCounts counts;
    parseSocketCounts({reinterpret_cast<const char*>(rest.data()), rest.size()}, counts);

    const TableKind kind = (data[0] & 2) ? (v6 ? TableKind::TcpV6 : TableKind::TcpV4)
                                         : (v6 ? TableKind::UdpV6 : TableKind::UdpV4);
    const auto table = encodeTable(kind, records, {});
    if (table.size() != 4 + records.size() * rowStride(kind))
        std::abort();
    return 0;
}
