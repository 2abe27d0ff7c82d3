// SPDX-License-Identifier: MIT
#include "port_scanner.h"

#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <string>

#include "services/scan_entries.h"
#include "services/scan_error.h"
#include "services/traffic_meter.h"

namespace tavrel {

namespace {

QString fromUtf16(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Every entry of a process without services points at this one list, so a scan
// of thousands of such sockets allocates no list at all.
const QStringList& noServices()
{
    static const QStringList empty;
    return empty;
}

}  // namespace

NativeReads NativeReads::system()
{
    NativeReads reads;
    reads.readSocketTables = [](const native::TableReadOptions& options) {
        return native::readSocketTables(options);
    };
    reads.readProcessList = &native::readProcessList;
    reads.readServicesByPid = &native::readServicesByPid;
    reads.readProcessPath = &native::readProcessPath;
    reads.readProcessFacts = &native::readProcessFacts;
    reads.readProcessStartTime = &native::readProcessStartTime;
    reads.isElevated = &native::isElevated;
    reads.readPortNames = &native::systemPortNames;
    return reads;
}

QStringList unreadTableNames(const native::SocketTables& tables)
{
    if (tables.nothingRead())
        throw ScanError(QStringLiteral("не удалось прочитать ни одной таблицы сокетов"));
    QStringList names;
    for (const native::SocketTable table : tables.unreadTables)
        names.append(QLatin1String(native::tableName(table)));
    return names;
}

QString resolveName(quint32 pid, const native::ProcessNames& names, HostSystem system)
{
    if (pid == 0 && system == HostSystem::linuxOs)
        return QStringLiteral("Владелец неизвестен");
    if (const auto found = names.find(pid); found != names.end() && !found->second.empty())
        return fromUtf16(found->second);
    if (pid == 0)
        return QStringLiteral("System Idle Process");
    if (pid == 4)
        return QStringLiteral("System");
    return QStringLiteral("Неизвестно (PID %1)").arg(pid);
}

namespace {

std::optional<QString> fromUtf16(const std::optional<std::u16string>& text)
{
    return text ? std::optional(fromUtf16(*text)) : std::nullopt;
}

// The name of the process that started `pid`, when the list still shows it. A
// parent that started after its child is not it: its pid was given anew.
QString parentNameOf(std::uint32_t parentPid, std::optional<quint64> childStart,
                     const native::ProcessNames& names,
                     const QHash<quint32, std::optional<quint64>>& processes)
{
    const auto name = names.find(parentPid);
    if (name == names.end() || name->second.empty())
        return {};
    const std::optional<quint64> parentStart = processes.value(parentPid);
    if (childStart && parentStart && *parentStart > *childStart)
        return {};
    return fromUtf16(name->second);
}

}  // namespace

ScanResult collect(const NativeReads& reads, const ScanRequest& request, TrafficMeter* meter)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();

    const native::SocketTables tables = reads.readSocketTables({.traffic = request.traffic});
    const Clock::time_point tablesRead = Clock::now();
    QStringList unreadTables = unreadTableNames(tables);
    const std::vector<native::RawSocketRow>& rows = tables.rows;
    const native::ProcessList list = reads.readProcessList();
    const native::ProcessNames& names = list.names;
    const native::ServicesByPid servicesByPid = reads.readServicesByPid();

    // Everything per process is made once and shared by all its sockets: one
    // path read and one read of its facts (a process open each) per pid, one
    // name and one service list.
    ScanProcesses processes;
    processes.reserve(rows.size() / 4 + 1);
    for (const native::RawSocketRow& row : rows) {
        if (processes.contains(row.pid))
            continue;
        ScanProcess data;
        data.name = resolveName(row.pid, names);
        data.path = fromUtf16(reads.readProcessPath(row.pid));
        data.facts = reads.readProcessFacts(row.pid);
        data.commandLine = fromUtf16(data.facts.commandLine);
        data.user = fromUtf16(data.facts.user);
        if (const auto found = servicesByPid.find(row.pid); found != servicesByPid.end()) {
            QStringList list;
            list.reserve(qsizetype(found->second.size()));
            for (const std::u16string& service : found->second)
                list.append(fromUtf16(service));
            data.services = std::move(list);
        } else {
            data.services = noServices();
        }
        processes.emplace(row.pid, std::move(data));
    }

    // The start time of every listed process; those with sockets were read
    // with their facts already.
    ScanResult result;
    result.processes.reserve(qsizetype(names.size()));
    for (const auto& [pid, name] : names) {
        const auto found = processes.find(pid);
        result.processes.insert(pid, found != processes.end() ? found->second.facts.startTime
                                                              : reads.readProcessStartTime(pid));
    }
    for (auto& [pid, data] : processes) {
        const auto parent = list.parents.find(pid);
        if (parent == list.parents.end())
            continue;
        data.parentPid = parent->second;
        data.parentName =
            parentNameOf(parent->second, data.facts.startTime, names, result.processes);
    }

    const std::vector<Traffic> traffic = meter ? meter->measure(rows, tablesRead) : std::vector<Traffic>();
    result.entries = makeEntries(rows, processes, reads.readPortNames(), traffic);

    result.unreadTables = std::move(unreadTables);
    result.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    result.elevated = reads.isElevated();
    return result;
}

QFuture<TerminateOutcome> killProcess(qint64 pid, std::optional<quint64> startTime)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [pid, startTime] {
        return withScanError([pid, startTime] { return native::terminateProcess(pid, startTime); });
    });
}
PortScanner::PortScanner(NativeReads reads)
    : m_reads(std::move(reads)),
      m_meter(std::make_shared<TrafficMeter>()),
      m_pool(std::make_unique<QThreadPool>())
{
}

PortScanner::~PortScanner() = default;

QFuture<ScanResult> PortScanner::scan(const ScanRequest& request)
{
    // The task owns a copy of the reads and hands back only its result, so it
    // shares nothing with the event loop. The pool is the scanner's own: a scan
    // never queues behind unrelated work on the global pool, and destroying the
    // scanner waits for a running scan instead of abandoning it mid-read.
    return QtConcurrent::run(m_pool.get(), [reads = m_reads, request, meter = m_meter] {
        return withScanError([&] { return collect(reads, request, meter.get()); });
    });
}

QFuture<TerminateOutcome> PortScanner::killProcess(qint64 pid, std::optional<quint64> startTime)
{
    return tavrel::killProcess(pid, startTime);
}

QFuture<CloseOutcome> PortScanner::closeConnection(const PortEntryPtr& entry)
{
    return tavrel::closeConnection(entry);
}

bool PortScanner::isElevated()
{
    return m_reads.isElevated();
}

}  // namespace tavrel
