// SPDX-License-Identifier: MIT
#include "history/open_lives.h"

namespace tavrel::history {

// Builds the key that names a socket by its endpoints alone, and keeps the open lives and their
// three indexes in step. Each life is indexed by its socket key and by either its cookie or its
// endpoints, so a search by endpoints misses lives that have a cookie. Removal reads the stored
// life to learn which index entries to drop.
EndpointKey endpointKey(PortProtocol protocol, bool isIpV6, QString localAddress, quint16 localPort,
                        QString remoteAddress, quint16 remotePort)
{
    EndpointKey key{protocol, isIpV6, std::move(localAddress), localPort, {}, 0};
    if (protocol == PortProtocol::tcp) {
        key.remoteAddress = std::move(remoteAddress);
        key.remotePort = remotePort;
    }
    return key;
}

EndpointKey endpointKey(const PortEntry& entry)
{
    return endpointKey(entry.protocol, entry.isIpV6, entry.localAddress, entry.localPort,
                       entry.remoteAddress, entry.remotePort);
}

void OpenLives::add(qint64 id, const SocketKey& key, const EndpointKey& endpoints, quint64 cookie)
{
    // Ids must be new: a repeated id replaces the life here but leaves its old index entries
    // behind.
    m_lives.insert(id, Life{key, endpoints, cookie});
    m_byKey.insert(key, id);
    if (cookie)
        m_byCookie.insert(cookie, id);
    else
        m_byEndpoints.insert(endpoints, id);
}

void OpenLives::remove(qint64 id)
{
    const auto it = m_lives.constFind(id);
    if (it == m_lives.cend())
        return;
    m_byKey.remove(it->key, id);
    if (it->cookie)
        m_byCookie.remove(it->cookie, id);
    else
        m_byEndpoints.remove(it->endpoints, id);
    // Erased last, because the removals above read the keys through `it`.
    m_lives.erase(it);
}

void OpenLives::clear()
{
    m_lives.clear();
    m_byKey.clear();
    m_byCookie.clear();
    m_byEndpoints.clear();
}

const SocketKey* OpenLives::keyOf(qint64 id) const
{
    const auto it = m_lives.constFind(id);
    return it == m_lives.cend() ? nullptr : &it->key;
}

}  // namespace tavrel::history
