// SPDX-License-Identifier: MIT
// tavrel-scan: one scan of this machine, printed one row a line, tab-separated,
// in table order. For diagnosis and for timing a whole scan from outside.
//
//   tavrel-scan          the scanner's entries: protocol, local, remote, state,
//                        pid, process name, path (or "—"), services
//   tavrel-scan --raw    the socket-table rows as the native layer decodes them:
//                        protocol, family, local address and port, remote
//                        address and port, state code, pid; the process reads
//                        of a scan are made as well, so the timing is a scan's
//
// A table that could not be read is named on stderr ("не прочитано: UDP IPv6");
// when none could be read the scan fails: a message on stderr, exit status 1.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "services/port_scanner.h"

namespace {

void append(std::string& out, std::string_view text) { out.append(text); }

// UTF-8 of `text`: ASCII (addresses, labels) copied as it is, anything else
// through Qt's encoder.
void append(std::string& out, QStringView text)
{
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(text.size()));
    char* at = out.data() + start;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            out.resize(start);
            out.append(text.toUtf8().constData());
            return;
        }
        *at++ = static_cast<char>(c.unicode());
    }
}

template <typename Number>
void appendNumber(std::string& out, Number n)
{
    out.append(std::to_string(n));
}

// The partial-result line, as the window's status bar says it; nothing when
// every table was read.
void warnUnread(const QStringList& unread)
{
    if (!unread.isEmpty())
        std::fprintf(stderr, "не прочитано: %s\n",
                     unread.join(QStringLiteral(", ")).toUtf8().constData());
}

std::string rawRows()
{
    using namespace tavrel::native;
    const SocketTables tables = readSocketTables();
    warnUnread(tavrel::unreadTableNames(tables));
    const std::vector<RawSocketRow>& rows = tables.rows;
    // Not printed: made so that a raw run costs what a scan costs.
    const auto names = readProcessNames();
    const auto services = readServicesByPid();
    std::unordered_set<std::uint32_t> pids;
    for (const RawSocketRow& row : rows) {
        if (pids.insert(row.pid).second)
            (void)readProcessPath(row.pid);
    }
    (void)names;
    (void)services;

    std::string out;
    out.reserve(rows.size() * 64);
    for (const RawSocketRow& row : rows) {
        out += row.isTcp ? "TCP\t" : "UDP\t";
        out += row.isIpV6 ? "IPv6\t" : "IPv4\t";
        append(out, row.localAddress);
        out += '\t';
        appendNumber(out, row.localPort);
        out += '\t';
        append(out, row.remoteAddress);
        out += '\t';
        appendNumber(out, row.remotePort);
        out += '\t';
        appendNumber(out, row.stateCode);
        out += '\t';
        appendNumber(out, row.pid);
        out += '\n';
    }
    return out;
}

std::string entries()
{
    const tavrel::ScanResult result = tavrel::collect();
    warnUnread(result.unreadTables);

    // Tens of thousands of lines share a few labels and a few processes: each
    // of those texts is encoded once. Entries of one pid share their process's
    // name, path and services.
    std::unordered_map<int, std::string> labels;
    const auto labelOf = [&](int key, auto make) -> const std::string& {
        auto [it, added] = labels.try_emplace(key);
        if (added)
            append(it->second, make());
        return it->second;
    };
    std::unordered_map<quint32, std::string> processes;

    std::string out;
    out.reserve(static_cast<std::size_t>(result.entries.size()) * 96);
    for (const tavrel::PortEntryPtr& e : result.entries) {
        const int protocolKey = (e->protocol == tavrel::PortProtocol::udp ? 2 : 0) + e->isIpV6;
        out += labelOf(-1 - protocolKey, [&] { return e->protocolLabel(); });
        out += '\t';
        append(out, e->localEndpoint());
        out += '\t';
        append(out, e->remoteEndpoint());
        out += '\t';
        out += labelOf(static_cast<int>(e->state), [&] { return tavrel::label(e->state); });
        auto [process, added] = processes.try_emplace(e->pid);
        if (added) {
            std::string& text = process->second;
            text += '\t';
            appendNumber(text, e->pid);
            text += '\t';
            append(text, e->processName);
            text += '\t';
            append(text, e->processPath.value_or(tavrel::missingText));
            text += '\t';
            append(text, e->services.join(QLatin1Char(',')));
            text += '\n';
        }
        out += process->second;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--raw") {
            raw = true;
        } else {
            std::fprintf(stderr, "usage: %s [--raw]\n", argv[0]);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    try {
        const std::string out = raw ? rawRows() : entries();
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
            return 1;
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
