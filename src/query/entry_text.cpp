// SPDX-License-Identifier: MIT
#include "query/entry_text.h"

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

// Appends `text` lower-cased while it is ASCII; false, with nothing appended,
// at the first unit outside ASCII, where the Unicode mapping may change the
// length and Qt's own mapping is the reference.
bool appendAsciiLowered(std::u16string& out, QStringView text)
{
    const std::size_t start = out.size();
    out.resize(start + std::size_t(text.size()));
    char16_t* target = out.data() + start;
    for (const QChar c : text) {
        char16_t u = c.unicode();
        if (u >= 0x80) {
            out.resize(start);
            return false;
        }
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + (u'a' - u'A'));
        *target++ = u;
    }
    return true;
}

// The lower-cased texts that depend only on an enumeration value, made once
// by the same rules as the displayed ones.
struct LoweredLabels {
    std::array<std::u16string, 13> states;
    std::array<std::u16string, 4> protocols;  // by protocol * 2 + isIpV6

    LoweredLabels()
    {
        for (std::size_t i = 0; i < states.size(); ++i)
            states[i] = label(TcpState(i)).toLower().toStdU16String();
        for (std::size_t i = 0; i < protocols.size(); ++i) {
            std::u16string text;
            EntryTextWriter::appendProtocolLabel(text, PortProtocol(i / 2), i % 2 == 1);
            protocols[i] = QString::fromStdU16String(text).toLower().toStdU16String();
        }
    }
};

const LoweredLabels& loweredLabels()
{
    static const LoweredLabels labels;
    return labels;
}

template <typename Append>
QString written(Append append)
{
    std::u16string out;
    append(out);
    return QString::fromStdU16String(out);
}

}  // namespace

void EntryTextWriter::appendEndpoint(std::u16string& out, QStringView address, quint16 port)
{
    appendEndpointAddress(out, address);
    if (address.isEmpty())
        return;
    out += u':';
    appendNumber(out, port);
}

void EntryTextWriter::appendEndpointAddress(std::u16string& out, QStringView address)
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
}

void EntryTextWriter::appendRemoteEndpoint(std::u16string& out, const PortEntry& entry)
{
    if (entry.protocol == PortProtocol::udp)
        appendView(out, missingText);
    else
        appendEndpoint(out, entry.remoteAddress, entry.remotePort);
}

void EntryTextWriter::appendProtocolLabel(std::u16string& out, PortProtocol protocol, bool isIpV6)
{
    appendView(out, label(protocol));
    if (isIpV6)
        appendAscii(out, "v6");
}

void EntryTextWriter::appendSearchIndex(std::u16string& out, const PortEntry& entry)
{
    const LoweredLabels& labels = loweredLabels();
    out += labels.protocols[std::size_t(entry.protocol) * 2 + (entry.isIpV6 ? 1 : 0)];
    out += u' ';
    // Addresses are lower-cased like every other part; IPv6 text may hold A-F.
    m_scratch.clear();
    appendEndpoint(m_scratch, entry.localAddress, entry.localPort);
    appendLoweredScratch(out);
    out += u' ';
    m_scratch.clear();
    appendRemoteEndpoint(m_scratch, entry);
    appendLoweredScratch(out);
    out += u' ';
    out += labels.states[std::size_t(entry.state)];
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
    out += u' ';
    appendLowered(out, entry.localPortName);
    out += u' ';
    appendLowered(out, entry.remotePortName);
    out += u' ';
    if (entry.commandLine)
        appendLowered(out, *entry.commandLine);
    out += u' ';
    if (entry.user)
        appendLowered(out, *entry.user);
}

void EntryTextWriter::appendLowered(std::u16string& out, const QString& text)
{
    if (appendAsciiLowered(out, text))
        return;
    const std::pair<const QChar*, qsizetype> key{text.constData(), text.size()};
    auto found = m_lowered.find(key);
    if (found == m_lowered.end())
        found = m_lowered.insert(key, text.toLower());
    appendView(out, *found);
}

void EntryTextWriter::appendLoweredScratch(std::u16string& out)
{
    const QStringView text(m_scratch.data(), qsizetype(m_scratch.size()));
    if (appendAsciiLowered(out, text))
        return;
    // The dash of a missing endpoint has no case: no need for the mapping.
    if (text == missingText)
        appendView(out, text);
    else
        appendView(out, text.toString().toLower());
}

// PortEntry's derived texts are the writer's.

QString PortEntry::localEndpoint() const
{
    return written([this](std::u16string& out) {
        EntryTextWriter::appendEndpoint(out, localAddress, localPort);
    });
}

QString PortEntry::remoteEndpoint() const
{
    return written([this](std::u16string& out) { EntryTextWriter::appendRemoteEndpoint(out, *this); });
}

QString PortEntry::protocolLabel() const
{
    return written([this](std::u16string& out) {
        EntryTextWriter::appendProtocolLabel(out, protocol, isIpV6);
    });
}

}  // namespace tavrel
