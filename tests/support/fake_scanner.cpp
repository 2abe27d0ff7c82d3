// SPDX-License-Identifier: MIT
#include "fake_scanner.h"

#include <QTest>

#include "services/scan_error.h"

namespace tavrel::test {

namespace {

// A call is pending until the test settles it or its future is finished
// otherwise (cancelled). What the test settled stays settled even when the
// controller takes the value out of the future, which leaves it unfinished.
template <typename T>
bool isPending(const std::shared_ptr<QPromise<T>>& promise, const QSet<const void*>& settled)
{
    // The address is a sound key because State's lists keep each promise alive: nothing here
    // removes one, so a later call cannot get the address of a settled one.
    return !settled.contains(promise.get()) && !promise->future().isFinished();
}

// The oldest pending call, which the caller settles.
template <typename T>
std::shared_ptr<QPromise<T>> oldestPending(const QList<std::shared_ptr<QPromise<T>>>& promises,
                                           QSet<const void*>& settled)
{
    // The fake appends each call as it arrives, so the first pending promise in the list is the
    // oldest.
    for (const auto& promise : promises) {
        if (isPending(promise, settled)) {
            // Marked before the caller has done anything, so whoever receives the promise must
            // settle it; it will not be handed out again.
            settled.insert(promise.get());
            return promise;
        }
    }
    return nullptr;
}

// Only counts. Unlike oldestPending it takes the set as const, so asking how many calls wait does
// not change which one is settled next.
template <typename T>
int countPending(const QList<std::shared_ptr<QPromise<T>>>& promises, const QSet<const void*>& settled)
{
    return int(std::count_if(promises.cbegin(), promises.cend(),
                             [&](const auto& p) { return isPending(p, settled); }));
}

template <typename T>
bool fail(const std::shared_ptr<QPromise<T>>& promise, const QString& message)
{
    // Callers pass the result of oldestPending straight in, and null means that no call was
    // waiting.
    if (!promise)
        return false;
    // The exception has to be stored before finish(), since a finished promise takes nothing more.
    // It is thrown to whoever asks the future for its result.
    promise->setException(ScanError(message));
    promise->finish();
    return true;
}

}  // namespace

int FakeScanner::State::pendingScans() const { return countPending(scans, settled); }
int FakeScanner::State::pendingKills() const { return countPending(kills, settled); }
int FakeScanner::State::pendingCloses() const { return countPending(closes, settled); }

// True means that a waiting call was found and settled, not that the receiver has already handled
// the result; that may need the event loop to run.
bool FakeScanner::State::completeScan(ScanResult result)
{
    const auto promise = oldestPending(scans, settled);
    if (!promise)
        return false;
    promise->addResult(std::move(result));
    promise->finish();
    return true;
}

bool FakeScanner::State::completeScan(PortEntryList entries)
{
    ScanResult result;
    result.entries = std::move(entries);
    // A fixed duration, 1.234 ms, keeps whatever is derived from it the same on every run.
    result.elapsed = std::chrono::microseconds(1234);
    // The argument is a ScanResult, so this picks the other overload and does not call itself.
    return completeScan(std::move(result));
}

bool FakeScanner::State::failScan(const QString& message)
{
    return fail(oldestPending(scans, settled), message);
}

bool FakeScanner::State::cancelScan()
{
    const auto promise = oldestPending(scans, settled);
    if (!promise)
        return false;
    // Cancelling only marks the future; finish() is what ends it. No result is added, so a
    // receiver must not expect one.
    promise->future().cancel();
    promise->finish();
    return true;
}

bool FakeScanner::State::completeKill(TerminateOutcome outcome)
{
    const auto promise = oldestPending(kills, settled);
    if (!promise)
        return false;
    promise->addResult(outcome);
    promise->finish();
    return true;
}

bool FakeScanner::State::failKill(const QString& message)
{
    return fail(oldestPending(kills, settled), message);
}

bool FakeScanner::State::completeClose(CloseOutcome outcome)
{
    const auto promise = oldestPending(closes, settled);
    if (!promise)
        return false;
    promise->addResult(outcome);
    promise->finish();
    return true;
}

bool FakeScanner::State::failClose(const QString& message)
{
    return fail(oldestPending(closes, settled), message);
}

FakeScanner::FakeScanner() : m_state(std::make_shared<State>()) {}

// A call still pending when the scanner goes ends as cancelled, as QPromise does.
FakeScanner::~FakeScanner() = default;

QFuture<ScanResult> FakeScanner::scan(const ScanRequest& request)
{
    // Request and promise are appended in the same call, so scanRequests[i] belongs to scans[i].
    m_state->scanRequests.append(request);
    auto promise = std::make_shared<QPromise<ScanResult>>();
    promise->start();
    // The list keeps the promise alive after this returns. If its last owner went away unfinished,
    // QPromise would cancel the future before the test could settle it.
    m_state->scans.append(promise);
    return promise->future();
}

// No process is touched. The pid and start time are recorded when the call is made, at the same
// position as its promise, and stay recorded even if the test later fails the call.
QFuture<TerminateOutcome> FakeScanner::killProcess(qint64 pid, std::optional<quint64> startTime)
{
    auto promise = std::make_shared<QPromise<TerminateOutcome>>();
    promise->start();
    m_state->kills.append(promise);
    m_state->killedPids.append(pid);
    m_state->killedStartTimes.append(startTime);
    return promise->future();
}

QFuture<CloseOutcome> FakeScanner::closeConnection(const PortEntryPtr& entry)
{
    auto promise = std::make_shared<QPromise<CloseOutcome>>();
    promise->start();
    m_state->closes.append(promise);
    // Keeps the pointer it was given, so a test can check which entry was to be closed.
    m_state->closedEntries.append(entry);
    return promise->future();
}

bool FakeScanner::isElevated()
{
    // Counted on every call, so a test can tell a remembered answer from a fresh one. The answer
    // is read from State each time and may be changed between calls.
    ++m_state->rightsReads;
    return m_state->elevated;
}

EntryBuilder& EntryBuilder::tcp(TcpState state)
{
    entry.protocol = PortProtocol::tcp;
    entry.state = state;
    return *this;
}

// Also wipes the state and the remote end, so it has to come before remote() in a chain; the other
// way round the remote end is lost.
EntryBuilder& EntryBuilder::udp()
{
    entry.protocol = PortProtocol::udp;
    entry.state = TcpState::none;
    entry.remoteAddress.clear();
    entry.remotePort = 0;
    return *this;
}

// Sets only the flag. The address stays as it was, so an IPv6 entry needs local() with a matching
// address too.
EntryBuilder& EntryBuilder::v6(bool value)
{
    entry.isIpV6 = value;
    return *this;
}

EntryBuilder& EntryBuilder::local(const QString& address, quint16 port)
{
    entry.localAddress = address;
    entry.localPort = port;
    return *this;
}

EntryBuilder& EntryBuilder::remote(const QString& address, quint16 port)
{
    entry.remoteAddress = address;
    entry.remotePort = port;
    return *this;
}

EntryBuilder& EntryBuilder::pid(quint32 pid)
{
    entry.pid = pid;
    return *this;
}

// Replaces name and path together: called with a name alone, it also clears a path set earlier.
EntryBuilder& EntryBuilder::process(const QString& name, std::optional<QString> path)
{
    entry.processName = name;
    entry.processPath = std::move(path);
    return *this;
}

EntryBuilder& EntryBuilder::services(const QStringList& names)
{
    entry.services = names;
    return *this;
}

EntryBuilder& EntryBuilder::startTime(std::optional<quint64> ticks)
{
    entry.processStartTime = ticks;
    return *this;
}

EntryBuilder& EntryBuilder::cookie(quint64 value)
{
    entry.socketCookie = value;
    return *this;
}

EntryBuilder& EntryBuilder::traffic(quint64 received, quint64 sent, std::optional<double> rate)
{
    entry.traffic = Traffic{.known = TrafficKnown::counted, .received = received, .sent = sent, .rate = rate};
    return *this;
}

// Replaces the whole Traffic value, so counts set earlier by traffic() do not survive next to the
// reason.
EntryBuilder& EntryBuilder::trafficUnknown(TrafficKnown why)
{
    entry.traffic = Traffic{.known = why};
    return *this;
}

EntryBuilder tcpEntry(quint16 port, quint32 pid)
{
    EntryBuilder b;
    b.tcp(TcpState::listen).local(QStringLiteral("127.0.0.1"), port)
        .remote(QStringLiteral("0.0.0.0"), 0).pid(pid).process(QStringLiteral("app.exe"));
    // Returned as a builder, so a test can go on changing it; the conversion to PortEntryPtr then
    // copies the entry, and later changes to the builder do not reach that copy.
    return b;
}

EntryBuilder udpEntry(quint16 port, quint32 pid)
{
    EntryBuilder b;
    b.udp().local(QStringLiteral("0.0.0.0"), port).pid(pid).process(QStringLiteral("app.exe"));
    return b;
}

bool waitFor(const std::function<bool()>& condition)
{
    // The limit is 20000 ms, but the wait ends as soon as the condition holds. Events are
    // processed meanwhile, so queued callbacks can run and make it true; false means that time ran
    // out.
    return QTest::qWaitFor(condition, 20000);
}

}  // namespace tavrel::test
