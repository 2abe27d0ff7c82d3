// SPDX-License-Identifier: MIT
#pragma once

// The derived texts of an entry — endpoints, protocol label, search text —
// written in one place. PortEntry's own text members are made by this writer,
// and so are the texts of the filter and sort passes, which append them into
// reused buffers instead of building fresh strings: a pass over 100,000
// entries that allocated a dozen strings per entry would not fit in a frame.

#include <QHash>
#include <QString>
#include <QStringView>

#include <string>
#include <utility>

#include "models/port_entry.h"

namespace tavrel {

class EntryTextWriter {
public:
    // "—" for an empty address; an address with a ':' (IPv6) in brackets; then
    // ':' and the port in decimal.
    static void appendEndpoint(std::u16string& out, QStringView address, quint16 port);
    // The endpoint's text before its ':' and port: "—" alone for an empty
    // address (no port follows it then), an IPv6 address in brackets.
    static void appendEndpointAddress(std::u16string& out, QStringView address);
    // "—" for every UDP entry, whatever its remote fields hold.
    static void appendRemoteEndpoint(std::u16string& out, const PortEntry& entry);
    // TCP, TCPv6, UDP or UDPv6.
    static void appendProtocolLabel(std::u16string& out, PortProtocol protocol, bool isIpV6);

    // The text a search query is matched against: protocol label, both
    // endpoints, state label, pid, process name, path (or nothing), services
    // joined by spaces, the local and the remote port's service name, the
    // command line (or nothing), the user (or nothing) — joined by single
    // spaces, empty parts kept, and the whole lower-cased with the
    // locale-independent Unicode mapping.
    void appendSearchIndex(std::u16string& out, const PortEntry& entry);

private:
    // Lower-cases a text that entries hold (cached by its data when it is not
    // ASCII), or a text of the writer's own scratch buffer (never cached).
    void appendLowered(std::u16string& out, const QString& text);
    void appendLoweredScratch(std::u16string& out);

    // Texts outside ASCII, lower-cased once per writer. Keyed by the text's
    // data: the entries of one process share their name, path and services,
    // and the entries outlive the writer, so a key cannot name other text.
    QHash<std::pair<const QChar*, qsizetype>, QString> m_lowered;
    std::u16string m_scratch;
};

}  // namespace tavrel
