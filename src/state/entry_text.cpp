// SPDX-License-Identifier: MIT
#include "entry_text.h"

#include <array>

namespace tavrel {

namespace {

void appendAscii(std::u16string& out, const char* text)
{
    while (*text)
        out += char16_t(*text++);
}

void appendView(std::u16string& out, QStringView text)
{
    out.append(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

void appendNumber(std::u16string& out, quint32 value)
{
    char16_t digits[10];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        out += digits[--count];
}

// The lower-cased state labels, in TcpState order.
const std::array<QString, 13>& loweredStateLabels()
{
    static const std::array<QString, 13> labels = [] {
        std::array<QString, 13> result;
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = label(TcpState(i)).toLower();
        return result;
    }();
    return labels;
}

}  // namespace

void EntryTextWriter::appendEndpoint(std::u16string& out, const QString& address, quint16 port)
{
    if (address.isEmpty()) {
        appendView(out, missingText);
        return;
    }
    // An inline scan: the library's vectorised search costs more in set-up
    // than an address of a few dozen units takes to read.
    bool bracketed = false;
    for (const QChar c : address) {
        if (c == u':') {
            bracketed = true;
            break;
        }
    }
    if (bracketed)
        out += u'[';
    appendView(out, address);
    if (bracketed)
        out += u']';
    out += u':';
    appendNumber(out, port);
}

void EntryTextWriter::appendRemoteEndpoint(std::u16string& out, const PortEntry& entry)
{
    if (entry.protocol == PortProtocol::udp)
        appendView(out, missingText);
    else
        appendEndpoint(out, entry.remoteAddress, entry.remotePort);
}

void EntryTextWriter::appendSearchIndex(std::u16string& out, const PortEntry& entry)
{
    appendAscii(out, entry.protocol == PortProtocol::tcp ? "tcp" : "udp");
    if (entry.isIpV6)
        appendAscii(out, "v6");
    out += u' ';
    // Addresses are lower-cased like every other part; IPv6 text may hold A-F.
    m_scratch.clear();
    appendEndpoint(m_scratch, entry.localAddress, entry.localPort);
    appendLowered(out, QString::fromRawData(reinterpret_cast<const QChar*>(m_scratch.data()),
                                            qsizetype(m_scratch.size())));
    out += u' ';
    m_scratch.clear();
    appendRemoteEndpoint(m_scratch, entry);
    appendLowered(out, QString::fromRawData(reinterpret_cast<const QChar*>(m_scratch.data()),
                                            qsizetype(m_scratch.size())));
    out += u' ';
    appendView(out, loweredStateLabels()[std::size_t(entry.state)]);
    out += u' ';
    appendNumber(out, entry.pid);
    out += u' ';
    appendLowered(out, entry.processName);
    out += u' ';
    if (entry.processPath)
        appendLowered(out, *entry.processPath);
    out += u' ';
    for (qsizetype i = 0; i < entry.services.size(); ++i) {
        if (i > 0)
            out += u' ';
        appendLowered(out, entry.services[i]);
    }
}

void EntryTextWriter::appendLowered(std::u16string& out, const QString& text)
{
    const std::size_t start = out.size();
    out.resize(start + std::size_t(text.size()));
    char16_t* target = out.data() + start;
    for (const QChar c : text) {
        char16_t u = c.unicode();
        if (u >= 0x80) {
            // Outside ASCII the Unicode mapping may change the length; Qt's
            // own mapping is the reference, cached per text.
            out.resize(start);
            appendView(out, slowLowered(text));
            return;
        }
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + (u'a' - u'A'));
        *target++ = u;
    }
}

const QString& EntryTextWriter::slowLowered(const QString& text)
{
    // The scratch endpoints are raw views of a reused buffer: never key on them.
    if (text.constData() == reinterpret_cast<const QChar*>(m_scratch.data()))
        return m_lowered[{nullptr, -1}] = text.toLower();
    const std::pair<const QChar*, qsizetype> key{text.constData(), text.size()};
    auto found = m_lowered.find(key);
    if (found == m_lowered.end())
        found = m_lowered.insert(key, text.toLower());
    return *found;
}

}  // namespace tavrel
