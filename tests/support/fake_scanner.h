// SPDX-License-Identifier: MIT
#pragma once

// A scanner for tests: every scan and every termination stays pending until the
// test completes it with a value or fails it with an error text, so a test
// decides when and how the controller hears back.

#include <QList>
#include <QPromise>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

#include "models/port_entry.h"
#include "services/scanner.h"

namespace tavrel::test {

class FakeScanner final : public Scanner {
public:
    // Shared with the test after the scanner moves into a controller.
    struct State {
        QList<std::shared_ptr<QPromise<ScanResult>>> scans;
        QList<ScanRequest> scanRequests;  // as each scan was asked
        QList<std::shared_ptr<QPromise<TerminateOutcome>>> kills;
        QList<qint64> killedPids;
        QList<std::shared_ptr<QPromise<CloseOutcome>>> closes;
        PortEntryList closedEntries;
        QList<std::optional<quint64>> killedStartTimes;  // as each termination was asked
        QSet<const void*> settled;  // the calls the test has completed, failed or cancelled
        // What isElevated answers, and how often it was asked.
        bool elevated = false;
        int rightsReads = 0;

        int pendingScans() const;
        int pendingKills() const;
        int pendingCloses() const;
        // Complete or fail the oldest pending call; false when none is pending.
        bool completeScan(ScanResult result);
        bool completeScan(PortEntryList entries);
        bool failScan(const QString& message);
        // Ends the oldest pending scan without a value, as a cancelled worker would.
        bool cancelScan();
        bool completeKill(TerminateOutcome outcome);
        bool failKill(const QString& message);
        bool completeClose(CloseOutcome outcome);
        bool failClose(const QString& message);
    };

    FakeScanner();
    ~FakeScanner() override;

    const std::shared_ptr<State>& state() const { return m_state; }

    QFuture<ScanResult> scan(const ScanRequest& request) override;
    QFuture<TerminateOutcome> killProcess(qint64 pid, std::optional<quint64> startTime) override;
    QFuture<CloseOutcome> closeConnection(const PortEntryPtr& entry) override;
    bool isElevated() override;

private:
    std::shared_ptr<State> m_state;
};

// Builders for entries: a complete entry with plain defaults, changed by the
// `with` functions.
struct EntryBuilder {
    PortEntry entry;

    EntryBuilder& tcp(TcpState state = TcpState::listen);
    EntryBuilder& udp();
    EntryBuilder& v6(bool value = true);
    EntryBuilder& local(const QString& address, quint16 port);
    EntryBuilder& remote(const QString& address, quint16 port);
    EntryBuilder& pid(quint32 pid);
    EntryBuilder& process(const QString& name, std::optional<QString> path = std::nullopt);
    EntryBuilder& services(const QStringList& names);
    EntryBuilder& startTime(std::optional<quint64> ticks);
    EntryBuilder& cookie(quint64 value);
    // Counted traffic, with a rate when given.
    EntryBuilder& traffic(quint64 received, quint64 sent, std::optional<double> rate = std::nullopt);
    EntryBuilder& trafficUnknown(TrafficKnown why);

    PortEntryPtr build() const { return std::make_shared<const PortEntry>(entry); }
    operator PortEntryPtr() const { return build(); }
};

// TCP, 127.0.0.1:port, remote 0.0.0.0:0, LISTENING, "app.exe".
EntryBuilder tcpEntry(quint16 port, quint32 pid = 100);
// UDP, 0.0.0.0:port, no remote end, "app.exe".
EntryBuilder udpEntry(quint16 port, quint32 pid = 100);

// Processes events until the condition holds or a generous limit runs out;
// for waiting on real workers, never to assert a duration.
bool waitFor(const std::function<bool()>& condition);

}  // namespace tavrel::test
