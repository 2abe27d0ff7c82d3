// SPDX-License-Identifier: MIT
// tavrel-scan: one scan of this machine, printed in table order. For diagnosis,
// for scripts and for timing a whole scan from outside.
//
//   tavrel-scan          the scanner's entries, one a line, tab-separated:
//                        protocol, local, remote, state, pid, process name,
//                        path (or "—"), services; a tab, line feed, carriage
//                        return or backslash in a value is written as \t, \n,
//                        \r or a doubled backslash; a byte of a name or path
//                        that is not valid UTF-8 as \xHH
//   tavrel-scan --format csv|json
//                        every field of each entry and its process, as the
//                        window's "Экспорт…" writes them (--format tsv is the
//                        default above), with each TCP connection's byte counts
//   --traffic, --no-traffic
//                        ask for the byte counts, or not: asked by default for
//                        csv and json, which carry them, not for tsv; a scan
//                        that asks costs what the window's scan with its
//                        traffic columns shown costs
//   tavrel-scan --raw    the socket-table rows as the native layer decodes them:
//                        protocol, family, local address and port, remote
//                        address and port, state code, pid; the process reads
//                        of a scan are made as well, so the timing is a scan's
//
//   tavrel-scan --record …, --history …
//                        the history of every socket: history_commands.h
//
// A table that could not be read is named on stderr ("не прочитано: UDP IPv6");
// when none could be read the scan fails: a message on stderr, exit status 1.

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "export/export_writer.h"
#include "history_commands.h"
#include "services/port_scanner.h"

namespace {

void append(std::string& out, std::string_view text) { out.append(text); }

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
        std::fprintf(stderr, "не прочитано: %s\n", unread.join(QStringLiteral(", ")).toUtf8().constData());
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

// The scan, left for the system to take back when the process ends: freeing
// tens of thousands of entries one by one would cost the tool milliseconds.
// Held from here, so a leak checker counts it as in use.
const tavrel::ScanResult* printed = nullptr;

bool write(QByteArrayView bytes)
{
    return std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size());
}

bool printEntries(tavrel::ExportFormat format, bool traffic)
{
    const auto* scan =
        new tavrel::ScanResult(tavrel::collect(tavrel::NativeReads::system(), {.traffic = traffic}));
    printed = scan;
    warnUnread(scan->unreadTables);
    // Rows go out as they are written, in every format: memory stays that of
    // the scan, however long the document.
    return tavrel::writeExport(scan->entries, format, write);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = tavrel::scan_tool::runHistoryCommand(argc, argv))
        return *status;
#ifdef __GLIBC__
    // One scan and out: every block stays on the heap, so that the space the
    // tables free on the way serves the entries after them, where a large block
    // would otherwise be fresh pages from the system, each one zeroed first.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    bool raw = false;
    std::optional<bool> traffic;
    tavrel::ExportFormat format = tavrel::ExportFormat::tsv;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::optional<std::string_view> formatName;
        if (arg == "--raw") {
            raw = true;
            continue;
        }
        if (arg == "--traffic" || arg == "--no-traffic") {
            traffic = arg == "--traffic";
            continue;
        }
        if (arg == "--format" && i + 1 < argc)
            formatName = argv[++i];
        else if (arg.substr(0, 9) == "--format=")
            formatName = arg.substr(9);
        const auto named = formatName ? tavrel::exportFormatNamed(QString::fromUtf8(formatName->data(),
                                                                                    qsizetype(formatName->size())))
                                      : std::nullopt;
        if (!named) {
            std::fprintf(stderr, "usage: %s [--raw | --format tsv|csv|json] [--traffic | --no-traffic]\n", argv[0]);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
        format = *named;
    }
    try {
        const bool written =
            raw ? write(rawRows()) : printEntries(format, traffic.value_or(format != tavrel::ExportFormat::tsv));
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
