// SPDX-License-Identifier: MIT
#include "generated_population.h"

#include <memory>
#include <string>
#include <vector>

namespace tavrel::bench {
namespace {

// Makes the socket rows of one scan purely from the row index and the scan number, with no
// randomness, so two runs with the same shape give the same sequence of tables. Only churned and
// flipping TCP rows read the scan number; the others repeat unchanged from scan to scan.
class Population {
public:
    explicit Population(PopulationShape shape) : m_shape(shape) {}

    std::vector<native::RawSocketRow> rows()
    {
        // Counted before the rows are built, so the first scan is 1.
        ++m_scan;
        std::vector<native::RawSocketRow> rows;
        rows.reserve(std::size_t(m_shape.count));
        for (int i = 0; i < m_shape.count; ++i) {
            // A churned connection is a different one each scan.
            const bool churned = m_shape.churnEvery > 0 && i % m_shape.churnEvery == 3;
            const int generation = churned ? m_scan : 0;
            native::RawSocketRow row;
            row.isTcp = i % 10 != 0;
            row.isIpV6 = i % 4 == 0;
            row.localAddress = row.isIpV6 ? (i % 3 ? "::" : "fe80::1c2b:3aff:fe4d:5e6f%2")
                                          : (i % 3 ? "0.0.0.0" : "192.168.1.20");
            row.localPort = std::uint16_t(1024 + i % 50000);
            // Pids run from 100 to 399, the same range readProcessList names below; widen one and
            // the other must follow, or rows lose their process name.
            row.pid = std::uint32_t(100 + i % 300);
            if (row.isTcp) {
                const int peer = i * 7 + generation * 104729;
                row.remoteAddress = row.isIpV6 ? "2001:db8::" + std::to_string(peer % 65536)
                                               : "10." + std::to_string(peer / 65536 % 256) + "." +
                                                     std::to_string(peer / 256 % 256) + "." +
                                                     std::to_string(peer % 256);
                row.remotePort = std::uint16_t(30000 + peer % 30000);
                const bool flips = m_shape.flipEvery > 0 && i % m_shape.flipEvery == 1;
                // A flipping row has state 8 on odd scans and 5 on even ones; the rest keep 2 when
                // the index divides by 7, else 5.
                row.stateCode = flips ? 5 + std::uint32_t(m_scan % 2) * 3 : (i % 7 ? 5 : 2);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    PopulationShape m_shape;
    int m_scan = 0;
};

std::u16string letter(std::int64_t pid)
{
    return std::u16string(1, char16_t(u'a' + pid % 26));
}

// Depends on the pid alone, so readProcessFacts and readProcessStartTime agree and a pid looks
// like the same process on each scan.
quint64 startTimeOf(std::int64_t pid)
{
    return 133'000'000'000'000'000ULL + std::uint64_t(pid) * 10'000'000ULL;
}

}  // namespace

NativeReads generatedReads(PopulationShape shape)
{
    // Shared, so that copies of the lambda advance one scan count and keep the population alive
    // after this function returns.
    auto population = std::make_shared<Population>(shape);
    NativeReads reads;
    reads.readSocketTables = [population](const native::TableReadOptions&) { return native::SocketTables{population->rows(), {}}; };
    reads.readProcessList = [] {
        native::ProcessList list;
        for (std::uint32_t pid = 100; pid < 400; ++pid) {
            list.names[pid] = u"process-" + letter(pid) + u".exe";
            list.parents[pid] = 1;
        }
        return list;
    };
    reads.readProcessFacts = [](std::int64_t pid) {
        native::ProcessFacts facts;
        facts.commandLine = u"/opt/vendor/bin/process --config /etc/vendor/" + letter(pid) + u".conf --workers 4";
        facts.user = u"service-account";
        facts.startTime = startTimeOf(pid);
        return facts;
    };
    reads.readProcessStartTime = [](std::int64_t pid) -> std::optional<std::uint64_t> {
        return startTimeOf(pid);
    };
    reads.readPortNames = []() -> const native::PortNames& { return native::systemPortNames(); };
    reads.readServicesByPid = [] {
        native::ServicesByPid services;
        // Pids 100, 107, up to 394: 43 of the 300 processes.
        for (std::uint32_t pid = 100; pid < 400; pid += 7)
            services[pid] = {u"Dnscache", u"RpcSs"};
        return services;
    };
    reads.readProcessPath = [](std::int64_t pid) -> std::optional<std::u16string> {
        // A third of the pids, from 102 to 399, have no path, which exercises the missing case.
        if (pid % 3 == 0)
            return std::nullopt;
        return u"/opt/vendor/bin/process-" + letter(pid) + u".exe";
    };
    reads.isElevated = [] { return false; };
    return reads;
}

}  // namespace tavrel::bench
