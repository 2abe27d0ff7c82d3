// SPDX-License-Identifier: MIT
#pragma once

// The lives the history holds open, found the three ways their sockets are
// named: by a scan's identity (with the pid), by the kernel's cookie, and,
// for sockets the tables give without a cookie, by their endpoints alone,
// which is all a close notice says of a socket besides its cookie.

#include <QHash>
#include <QList>
#include <QMultiHash>

#include "query/socket_key.h"

namespace tavrel::history {

// A socket's endpoints without its owner. A UDP socket's table row has no
// remote end, so only its local end names it.
struct EndpointKey {
    PortProtocol protocol = PortProtocol::tcp;
    bool isIpV6 = false;
    QString localAddress;
    quint16 localPort = 0;
    QString remoteAddress;
    quint16 remotePort = 0;

    friend bool operator==(const EndpointKey&, const EndpointKey&) = default;
};

EndpointKey endpointKey(PortProtocol protocol, bool isIpV6, QString localAddress, quint16 localPort,
                        QString remoteAddress, quint16 remotePort);
EndpointKey endpointKey(const PortEntry& entry);

inline size_t qHash(const EndpointKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(key.protocol), key.isIpV6, key.localAddress, key.localPort,
                      key.remoteAddress, key.remotePort);
}

class OpenLives {
public:
    void add(qint64 id, const SocketKey& key, const EndpointKey& endpoints, quint64 cookie);
    void remove(qint64 id);
    void clear();

    qsizetype size() const { return m_lives.size(); }
    // Row ids by socket identity, each id once per life.
    const QMultiHash<SocketKey, qint64>& byKey() const { return m_byKey; }
    QList<qint64> withCookie(quint64 cookie) const { return m_byCookie.values(cookie); }
    // Only lives whose socket had no cookie: one with a cookie is found by it.
    QList<qint64> withEndpoints(const EndpointKey& endpoints) const { return m_byEndpoints.values(endpoints); }
    const SocketKey* keyOf(qint64 id) const;

private:
    struct Life {
        SocketKey key;
        EndpointKey endpoints;
        quint64 cookie = 0;
    };
    QHash<qint64, Life> m_lives;
    QMultiHash<SocketKey, qint64> m_byKey;
    QMultiHash<quint64, qint64> m_byCookie;  // a socket shared by a fork is one cookie, two lives
    QMultiHash<EndpointKey, qint64> m_byEndpoints;
};

}  // namespace tavrel::history
