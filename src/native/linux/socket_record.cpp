// SPDX-License-Identifier: MIT
#include "socket_record.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "../native_api.h"
#include "inode_table.h"

namespace tavrel::native::linuxapi {

namespace {

// The endpoints of a socket without an inode, as bytes: addresses and ports.
struct EndpointKey {
    // The four fields fill it without a gap: 16 + 16 + 2 + 2 = 36. No padding byte can therefore
    // make two equal endpoint pairs compare or hash as different.
    std::array<std::uint8_t, 36> bytes{};

    explicit EndpointKey(const SocketRecord& r)
    {
        std::memcpy(bytes.data(), r.localAddress.data(), 16);
        std::memcpy(bytes.data() + 16, r.remoteAddress.data(), 16);
        std::memcpy(bytes.data() + 32, &r.localPort, 2);
        std::memcpy(bytes.data() + 34, &r.remotePort, 2);
    }
    bool operator==(const EndpointKey&) const = default;
};

struct EndpointHash {
    // Hashes the same 36 bytes that operator== compares, so equal keys land in the same bucket.
    // The length is passed explicitly because zero bytes are common in addresses.
    std::size_t operator()(const EndpointKey& key) const
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()));
    }
};

}  // namespace

void dropRepeatedSockets(SocketRecords& records)
{
    InodeTable inodes(records.size());
    std::unordered_set<EndpointKey, EndpointHash> endpoints;
    // Inserting is the test: a failed insert means the socket was seen before. Both sets are
    // captured by reference, so copies of the predicate share them. With inodes 7, 0, 7 the third
    // record goes, while the second is judged by its endpoints, as inode 0 is shared by unrelated
    // sockets.
    const auto repeated = [&](const SocketRecord& r) {
        return r.inode ? !inodes.tryEmplace(r.inode, 0).second : !endpoints.insert(EndpointKey(r)).second;
    };
    records.erase(std::remove_if(records.begin(), records.end(), repeated), records.end());
}

bool countsBytes(std::uint8_t linuxState)
{
    switch (linuxState) {
    case 1:   // ESTABLISHED
    case 2:   // SYN_SENT
    case 3:   // SYN_RECV
    case 4:   // FIN_WAIT1
    case 5:   // FIN_WAIT2
    case 8:   // CLOSE_WAIT
    case 9:   // LAST_ACK
    case 11:  // CLOSING
        return true;
    default:  // TIME_WAIT (6), CLOSE (7), LISTEN (10), NEW_SYN_RECV (12), ...
        return false;
    }
}

void markUncounted(SocketRecords& records)
{
    for (SocketRecord& r : records)
        r.traffic = countsBytes(r.state) ? RowTrafficNoData : RowTrafficNotApplicable;
}

}  // namespace tavrel::native::linuxapi
