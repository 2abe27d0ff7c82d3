// SPDX-License-Identifier: MIT
#pragma once

// The entry texts that one filter or sort pass needs, written into a reused
// buffer instead of built as fresh strings. A pass over 100,000 entries that
// allocated a dozen strings per entry would not fit in a frame. The texts are
// exactly those of PortEntry (tests hold them to it).

#include <QHash>
#include <QString>

#include <string>
#include <utility>

#include "models/port_entry.h"

namespace tavrel {

class EntryTextWriter {
public:
    // Appends PortEntry::localEndpoint / remoteEndpoint.
    static void appendEndpoint(std::u16string& out, const QString& address, quint16 port);
    static void appendRemoteEndpoint(std::u16string& out, const PortEntry& entry);

    // Replaces `out` with PortEntry::searchIndex, or appends it.
    void writeSearchIndex(std::u16string& out, const PortEntry& entry)
    {
        out.clear();
        appendSearchIndex(out, entry);
    }
    void appendSearchIndex(std::u16string& out, const PortEntry& entry);

private:
    void appendLowered(std::u16string& out, const QString& text);
    const QString& slowLowered(const QString& text);

    // Texts outside ASCII, lower-cased once per pass. Keyed by the text's data:
    // the entries of one process share their name, path and services, and the
    // entries outlive the pass, so a key cannot be reused for other text.
    QHash<std::pair<const QChar*, qsizetype>, QString> m_lowered;
    std::u16string m_scratch;
};

}  // namespace tavrel
