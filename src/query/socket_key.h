// SPDX-License-Identifier: MIT
#pragma once

// The identity of a socket across scans: protocol, family, local address and
// port, remote address and port, and the owning pid. Its state may change and
// it stays the same socket. The selection's carry-over, the marks of what a
// refresh changed, scroll anchoring and the reuse of unchanged entries all go
// by this key; the list of its fields is written once, here.

#include <QHashFunctions>
#include <QString>

#include <tuple>

#include "models/port_entry.h"

namespace tavrel {

// The key's fields of anything that has them by these names: an entry or a
// key. The numbers come first, so most unequal keys differ before any text is read.
template <typename Record>
auto socketKeyFields(Record& record)
{
    return std::tie(record.pid, record.localPort, record.remotePort, record.protocol,
                    record.isIpV6, record.localAddress, record.remoteAddress);
}

struct SocketKey {
    PortProtocol protocol = PortProtocol::tcp;
    bool isIpV6 = false;
    QString localAddress;
    quint16 localPort = 0;
    QString remoteAddress;
    quint16 remotePort = 0;
    quint32 pid = 0;

    friend bool operator==(const SocketKey& a, const SocketKey& b)
    {
        return socketKeyFields(a) == socketKeyFields(b);
    }
};

SocketKey socketKey(const PortEntry& entry);

// Whether two records (entries or keys) name the same socket.
template <typename A, typename B>
bool sameSocket(const A& a, const B& b)
{
    return socketKeyFields(a) == socketKeyFields(b);
}

inline const QString& hashablePart(const QString& text) { return text; }
inline int hashablePart(PortProtocol protocol) { return int(protocol); }
template <typename Number>
quint32 hashablePart(Number number) { return quint32(number); }

// The hash of a record's key; equal keys hash alike whether they come from an
// entry or a key, so entries can be looked up without making keys.
template <typename Record>
size_t socketKeyHash(const Record& record, size_t seed = 0) noexcept
{
    return std::apply(
        [seed](const auto&... field) { return qHashMulti(seed, hashablePart(field)...); },
        socketKeyFields(record));
}

inline size_t qHash(const SocketKey& key, size_t seed = 0) noexcept
{
    return socketKeyHash(key, seed);
}

}  // namespace tavrel
