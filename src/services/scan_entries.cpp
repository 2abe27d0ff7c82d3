// SPDX-License-Identifier: MIT
#include "scan_entries.h"

#include <exception>
#include <string_view>
#include <system_error>
#include <thread>

#include "native/tcp_entry.h"
#include "services/port_name_texts.h"
#include "services/traffic_meter.h"

namespace tavrel {

namespace {

// Makes the entries of a run of rows. Addresses repeat across a scan (every
// listener on 0.0.0.0, both ends of every loopback connection), and so do the
// processes of neighbouring rows: each distinct address text is made once and
// shared, and the last row's process is looked up again only when the pid
// changes.
class EntryMaker {
public:
    EntryMaker(const ScanProcesses& processes, const native::PortNames& portNames)
        : m_processes(processes), m_portNames(portNames)
    {
    }

    PortEntryPtr make(const native::RawSocketRow& row, Traffic traffic)
    {
        if (!m_process || m_pid != row.pid) {
            m_pid = row.pid;
            m_process = &m_processes.at(row.pid);
        }
        const ScanProcess& process = *m_process;
        const bool remoteEnd = native::hasRemoteEnd(row);
        return std::make_shared<const PortEntry>(PortEntry{
            .protocol = row.isTcp ? PortProtocol::tcp : PortProtocol::udp,
            .isIpV6 = row.isIpV6,
            .localAddress = addressText(row.localAddress),
            .localPort = row.localPort,
            .remoteAddress = addressText(row.remoteAddress),
            .remotePort = row.remotePort,
            .state = row.isTcp ? tcpStateFromCode(row.stateCode) : TcpState::none,
            .pid = row.pid,
            .processName = process.name,
            .processPath = process.path,
            .services = process.services,
            .localPortName = m_portNames.name(row.localPort, row.isTcp),
            .remotePortName = remoteEnd ? m_portNames.name(row.remotePort, true) : QString(),
            .commandLine = process.commandLine,
            .user = process.user,
            .processStartTime = process.facts.startTime,
            .parentPid = process.parentPid,
            .parentName = process.parentName,
            .imageDeleted = process.facts.imageDeleted,
            .socketCookie = row.socketCookie,
            .traffic = std::move(traffic),
        });
    }

private:
    const QString& addressText(const std::string& address)
    {
        auto [it, added] = m_addresses.try_emplace(address);
        if (added)
            it->second = QString::fromStdString(address);
        return it->second;
    }

    const ScanProcesses& m_processes;
    const PortNameTexts m_portNames;
    std::unordered_map<std::string_view, QString> m_addresses;
    quint32 m_pid = 0;
    const ScanProcess* m_process = nullptr;
};

QString ownCopy(const QString& text)
{
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

std::optional<QString> ownCopy(const std::optional<QString>& text)
{
    return text ? std::optional(ownCopy(*text)) : std::nullopt;
}

// The processes with texts of their own, sharing no reference count with
// `processes`: two threads that copied the same texts into their entries
// would pass one cache line back and forth for every copy.
ScanProcesses withOwnTexts(const ScanProcesses& processes)
{
    ScanProcesses copy = processes;
    for (auto& [pid, process] : copy) {
        process.name = ownCopy(process.name);
        process.path = ownCopy(process.path);
        for (QString& service : process.services)
            service = ownCopy(service);
        process.commandLine = ownCopy(process.commandLine);
        process.user = ownCopy(process.user);
        process.parentName = ownCopy(process.parentName);
    }
    return copy;
}

// Below this many rows the entries take a few milliseconds at most, less
// than starting a thread for them may cost on a busy machine.
constexpr std::size_t SplitFrom = 8192;

}  // namespace

PortEntryList makeEntries(const std::vector<native::RawSocketRow>& rows, const ScanProcesses& processes,
                          const native::PortNames& portNames, const std::vector<Traffic>& traffic)
{
    PortEntryList entries(qsizetype(rows.size()));
    PortEntryPtr* const out = entries.data();
    const auto makeRange = [&](const ScanProcesses& own, std::size_t first, std::size_t last) {
        EntryMaker maker(own, portNames);
        for (std::size_t i = first; i < last; ++i)
            out[i] = maker.make(rows[i], i < traffic.size() ? traffic[i] : trafficOf(rows[i]));
    };
    if (rows.size() < SplitFrom) {
        makeRange(processes, 0, rows.size());
        return entries;
    }

    // Each entry is a few hundred bytes of fresh memory and a dozen text
    // copies: a large scan's entries are made in two halves at once, the second
    // on a thread of its own with its own copy of the process texts.
    const std::size_t half = rows.size() / 2;
    const ScanProcesses secondHalfProcesses = withOwnTexts(processes);
    std::exception_ptr failure;
    std::thread second;
    try {
        second = std::thread([&] {
            try {
                makeRange(secondHalfProcesses, half, rows.size());
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        makeRange(processes, 0, rows.size());
        return entries;
    }
    try {
        makeRange(processes, 0, half);
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (failure)
        std::rethrow_exception(failure);
    return entries;
}

}  // namespace tavrel
