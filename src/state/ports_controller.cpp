// SPDX-License-Identifier: MIT
#include "ports_controller.h"

#include <QPromise>
#include <QThreadPool>
#include <QtConcurrentRun>
#include <QTimer>

#include <exception>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "query/scan_index.h"
#include "query/scan_update.h"
#include "query/visible_list.h"
#include "services/scan_error.h"
#include "state/when_finished.h"

namespace tavrel {

namespace {

// Throws the error a finished future holds, or an error of its own when it
// ended without a value (cancelled).
template <typename T>
void requireResult(QFuture<T>& future)
{
    if (future.resultCount() == 0) {
        future.waitForFinished();  // rethrows the error a failed future holds
        throw ScanError(QStringLiteral("операция прервана"));
    }
}

// The value of a finished future.
template <typename T>
T takeResult(QFuture<T> future)
{
    requireResult(future);
    return future.result();
}

// The value of a finished future that nobody else reads, moved out of it: a
// copy of a scan's lists would touch every entry's reference count on the
// event loop. The future is left without a state.
template <typename T>
T moveResult(QFuture<T> future)
{
    requireResult(future);
    return future.takeResult();
}

// A future that has failed with `error`.
template <typename T>
QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> failed;
    failed.start();
    failed.setException(error);
    failed.finish();
    return failed.future();
}

// Starts an action and gives its outcome; after a success (`succeeded`) the
// outcome waits for `refresh` to finish, so the caller hears it with the fresh
// list in place. A failed start or a failed action fails the returned future.
template <typename T, typename Start, typename Succeeded, typename Refresh>
QFuture<T> thenRefreshOnSuccess(QObject* owner, Start start, Succeeded succeeded, Refresh refresh)
{
    auto outcome = std::make_shared<QPromise<T>>();
    outcome->start();
    QFuture<T> action;
    try {
        action = start();
    } catch (...) {
        outcome->setException(std::current_exception());
        outcome->finish();
        return outcome->future();
    }
    whenFinished(owner, action, [owner, outcome, succeeded, refresh](QFuture<T> finished) {
        std::optional<T> value;
        try {
            value = takeResult(finished);
        } catch (...) {
            outcome->setException(std::current_exception());
            outcome->finish();
            return;
        }
        if (!succeeded(*value)) {
            outcome->addResult(*value);
            outcome->finish();
            return;
        }
        whenFinished(owner, refresh(), [outcome, value](const QFuture<void>&) {
            outcome->addResult(*value);
            outcome->finish();
        });
    });
    return outcome->future();
}


}  // namespace

// A scan with everything the views need of it, made on a worker.
struct PortsController::PreparedScan {
    ScanResult result;
    ScanUpdate update;
};

struct PortsController::PendingScan {
    QFuture<PreparedScan> prepared;
    std::shared_ptr<QPromise<void>> cycle;
};

// What the views showed before a scan was stored, and what is left of the
// stored scan: freed on a worker.
struct PortsController::Released {
    std::shared_ptr<const ScanIndex> scan;
    VisibleList visible;
    ScanChanges changes;
    VisibleList staleVisible;  // the worker's list for a query changed meanwhile
};

// Drops the last references to what the views no longer show on a worker:
// letting go of the entries of a large scan one by one (each a reference count
// somewhere on the heap, many of them freed) is not the event loop's work.
void PortsController::releaseOffTheLoop(Released released)
{
    if (!released.scan)
        return;
    QThreadPool::globalInstance()->start([released = std::move(released)]() mutable {
        released = {};
#if defined(__GLIBC__)
        // A scan is made and compared on workers, each allocating from a malloc
        // arena of its own, and what a scan frees stays in those arenas
        // otherwise: give the free pages back once per stored scan.
        malloc_trim(0);
#endif
    });
}

namespace {

bool isValidColumn(SortColumn column)
{
    return int(column) >= int(SortColumn::protocol) && int(column) <= int(SortColumn::rate);
}

}  // namespace

PortsController::PortsController(std::unique_ptr<Scanner> scanner, QObject* parent)
    : PortsController(std::move(scanner), ScanListener(), parent)
{
}

PortsController::PortsController(std::unique_ptr<Scanner> scanner, ScanListener listener, QObject* parent)
    : QObject(parent),
      m_scanner(std::move(scanner)),
      m_timer(new QTimer(this)),
      m_quietEnd(std::make_unique<QTimer>()),
      m_scan(std::make_shared<const ScanIndex>()),
      m_activity(new ActivityLog(this))
{
    m_scanListener->listener = std::move(listener);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_quietEnd->setSingleShot(true);
    m_quietEnd->setInterval(quietRefresh);
    connect(m_quietEnd.get(), &QTimer::timeout, this, &PortsController::showRefresh);
    refresh();
    showRefresh();
}

PortsController::~PortsController() = default;

const PortEntryList& PortsController::allEntries() const { return m_scan->entries(); }
int PortsController::totalCount() const { return m_scan->counts().total; }
int PortsController::processCount() const { return m_scan->counts().processes; }
int PortsController::listeningCount() const { return m_scan->counts().listening; }
int PortsController::tcpCount() const { return m_scan->counts().tcp; }
int PortsController::udpCount() const { return m_scan->counts().udp; }

double PortsController::bytesPerSecond() const
{
    return m_scan->counts().bytesPerSecond.value_or(std::numeric_limits<double>::quiet_NaN());
}

int PortsController::autoRefreshSeconds() const
{
    return m_autoRefresh ? int(m_autoRefresh->count() / 1000) : 0;
}

QFuture<void> PortsController::refresh()
{
    // The one guard against overlapping scans: a request during a scan is
    // dropped, not queued, and nobody hears of it.
    if (m_loading)
        return QtFuture::makeReadyFuture();
    readRights();
    m_loading = true;
    m_quietEnd->start();
    notify();

    auto cycle = std::make_shared<QPromise<void>>();
    cycle->start();
    QFuture<ScanResult> scan;
    try {
        scan = m_scanner->scan({.traffic = m_columns.trafficShown()});
    } catch (...) {
        // A scanner that cannot even start a worker fails like a scan would.
        scan = failedFuture<ScanResult>(std::current_exception());
    }
    // The comparison with the previous scan, the index, the counts and the
    // visible list for the query in force now are made on the worker straight
    // after the scan, not handed over by the event loop first: at start the
    // loop is busy building the window, and a scan that waited for it there
    // would miss the first frame. The global pool outlives the controller, so
    // a scan that ends after the controller has gone still has a pool. The
    // scan is compared with the scan stored now, which stays the stored one
    // until this scan is stored: only one scan runs at a time.
    // So are the rows' moves from the list shown now, which the views still
    // show when the scan is stored unless the query changed meanwhile.
    const ViewQuery query = m_view;
    std::shared_ptr<const ScanIndex> previous = m_lastUpdated ? m_scan : nullptr;
    auto shown = previous ? std::make_shared<const VisibleList>(m_visible) : nullptr;
    m_followsList = m_visibleListId;
    QFuture<PreparedScan> prepared = scan.then(
        QThreadPool::globalInstance(),
        [query, previous = std::move(previous), shown = std::move(shown),
         listener = m_scanListener](QFuture<ScanResult> scanned) mutable {
            // Read, not moved out: taking a result resets the state it shares
            // with the scanner's promise, whose end would then run this again.
            // The list is shared, not copied, and this is a worker.
            ScanResult result = takeResult(std::move(scanned));
            PreparedScan ready;
            ready.update = updateScan(std::move(result.entries), std::move(previous), query, std::move(shown));
            const std::lock_guard lock(listener->mutex);
            if (listener->listener)
                listener->listener(ready.update.changes, ready.update.index->entries());
            ready.result = std::move(result);  // its entries now live in the index
            return ready;
        });
    m_pending = std::make_unique<PendingScan>(PendingScan{prepared, cycle});
    whenFinished(this, prepared, [this, cycle](const QFuture<PreparedScan>&) {
        // Stored already when storeScanIfDone came first.
        if (m_pending && m_pending->cycle == cycle)
            storePending();
    });
    return cycle->future();
}

void PortsController::setScanListener(ScanListener listener)
{
    const std::lock_guard lock(m_scanListener->mutex);
    m_scanListener->listener = std::move(listener);
}

void PortsController::requestRefresh()
{
    refresh();
    showRefresh();
}

void PortsController::showRefresh()
{
    if (!m_loading || m_refreshShown)
        return;
    m_refreshShown = true;
    notify();
}

bool PortsController::storeScanIfDone()
{
    if (!m_pending || !m_pending->prepared.isFinished())
        return false;
    storePending();
    return true;
}

void PortsController::storePending()
{
    const std::unique_ptr<PendingScan> pending = std::move(m_pending);
    Released released;
    try {
        PreparedScan ready = moveResult(std::move(pending->prepared));
        released = storeScan(std::move(ready.result), std::move(ready.update));
    } catch (...) {
        m_error = QStringLiteral("Не удалось получить таблицу сокетов: ") +
                  errorMessage(std::current_exception());
    }
    m_loading = false;
    m_refreshShown = false;
    m_quietEnd->stop();
    notify();
    pending->cycle->finish();
    // Every view has moved to the new scan by now.
    releaseOffTheLoop(std::move(released));
}

PortsController::Released PortsController::storeScan(ScanResult result, ScanUpdate update)
{
    if (!m_lastUpdated)
        ++m_generation;
    // A search, filter or sort changed while the scan ran needs a pass here,
    // and so do the rows' moves.
    const bool shownAsAtStart = m_view == update.query && m_followsList == m_visibleListId;
    VisibleList visible = takeVisibleFor(update, m_view);
    // The rows follow the scan's own pairing of sockets; the first scan has
    // none, and its new generation rewrites the rows anyway.
    std::optional<ListFollow> follow;
    if (update.changes.sincePrevious) {
        follow = ListFollow{m_visibleListId,
                            shownAsAtStart && update.follow
                                ? std::move(*update.follow)
                                : followVisible(m_visible, m_scan->size(), visible, update.changes)};
    }
    Released released{m_scan, std::move(m_visible), std::move(m_lastChanges), std::move(update.visible)};
    m_scan = std::move(update.index);
    m_orders = std::move(update.orders);
    m_descending.reset();
    m_lastChanges = std::move(update.changes);
    m_recentChanges.add(RecentChanges::Clock::now(), m_lastChanges.sincePrevious,
                        int(m_lastChanges.added.size()), int(m_lastChanges.closed.size()));
    m_activity->record(ActivityLog::nowMs(), totalCount(), listeningCount(), bytesPerSecond());
    m_processes = std::move(result.processes);
    m_scanDuration = result.elapsed;
    m_elevated = result.elevated;
    m_unreadTables = std::move(result.unreadTables);
    m_lastUpdated = QDateTime::currentDateTime();
    m_error.reset();
    showVisible(std::move(visible));
    m_follow = std::move(follow);
    return released;
}

void PortsController::setQuery(const QString& query)
{
    m_queryText = query;
    m_view.text = normalizedQuery(query);
    rederive();
}

void PortsController::toggleProtocol(std::optional<bool> tcp, std::optional<bool> udp)
{
    m_view.showTcp = tcp.value_or(m_view.showTcp);
    m_view.showUdp = udp.value_or(m_view.showUdp);
    rederive();
}

void PortsController::toggleFamily(std::optional<bool> ipV4, std::optional<bool> ipV6)
{
    m_view.showIpV4 = ipV4.value_or(m_view.showIpV4);
    m_view.showIpV6 = ipV6.value_or(m_view.showIpV6);
    rederive();
}

namespace {

std::optional<bool> flagOf(const QVariantMap& values, const QString& key)
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        return std::nullopt;
    return found->toBool();
}

}  // namespace

void PortsController::toggleProtocol(const QVariantMap& values)
{
    toggleProtocol(flagOf(values, QStringLiteral("tcp")), flagOf(values, QStringLiteral("udp")));
}

void PortsController::toggleFamily(const QVariantMap& values)
{
    toggleFamily(flagOf(values, QStringLiteral("ipV4")), flagOf(values, QStringLiteral("ipV6")));
}

void PortsController::setOnlyListening(bool value)
{
    m_view.onlyListening = value;
    rederive();
}

void PortsController::setFiltersAndOrder(const ViewQuery& view)
{
    ViewQuery next = view;
    next.text = m_view.text;
    next.pid = m_view.pid;
    if (!isValidColumn(next.column))
        next.column = m_view.column;
    m_view = std::move(next);
    rederive();
}

void PortsController::setProcessFilter(qint64 pid, const QString& name)
{
    if (pid < 0 || pid > qint64(std::numeric_limits<quint32>::max()))
        return;
    m_view.pid = quint32(pid);
    m_processFilterName = name;
    rederive();
}

void PortsController::clearProcessFilter()
{
    m_view.pid.reset();
    m_processFilterName.clear();
    rederive();
}

void PortsController::sortBy(SortColumn column)
{
    // A column number from a view that names no column changes nothing.
    if (!isValidColumn(column))
        return;
    if (column == m_view.column) {
        m_view.ascending = !m_view.ascending;
    } else {
        m_view.column = column;
        // Traffic is looked at for the busiest first.
        m_view.ascending = !ShownColumns::isTrafficColumn(column);
    }
    rederive();
}

void PortsController::setShownColumns(const ShownColumns& columns)
{
    const bool trafficWasShown = m_columns.trafficShown();
    m_columns = columns;
    if (m_columns.isHidden(m_view.column)) {
        m_view.column = SortColumn::localPort;
        m_view.ascending = true;
        rederive();
    } else {
        notify();
    }
    if (!trafficWasShown && m_columns.trafficShown())
        refresh();
}

void PortsController::setColumnHidden(int column, bool hidden)
{
    ShownColumns columns = m_columns;
    if (columns.setHidden(SortColumn(column), hidden) && !(columns == m_columns))
        setShownColumns(columns);
}

QList<int> PortsController::hiddenColumnNumbers() const
{
    QList<int> numbers;
    for (const SortColumn column : m_columns.hidden())
        numbers.append(int(column));
    return numbers;
}

void PortsController::select(PortEntryPtr entry)
{
    m_selected = std::move(entry);
    notify();
}

void PortsController::setAutoRefresh(std::optional<std::chrono::milliseconds> period)
{
    // A period of zero would rescan back to back; it means off, as no period does.
    if (period && period->count() <= 0)
        period.reset();
    m_autoRefresh = period;
    // start() restarts a running timer: the same period again waits a whole period.
    if (period)
        m_timer->start(*period);
    else
        m_timer->stop();
    notify();
}

void PortsController::setAutoRefreshSeconds(int seconds)
{
    if (seconds <= 0)
        setAutoRefresh(std::nullopt);
    else
        setAutoRefresh(std::chrono::seconds(seconds));
}

QFuture<TerminateOutcome> PortsController::terminate(qint64 pid, std::optional<quint64> startTime)
{
    // The selection is cleared before the refresh so that the scan cannot
    // carry it to a fresh record of the ended process; the refresh notifies.
    return thenRefreshOnSuccess<TerminateOutcome>(
        this, [&] { return m_scanner->killProcess(pid, startTime); },
        [](TerminateOutcome outcome) { return outcome == TerminateOutcome::terminated; },
        [this] {
            m_selected.reset();
            return refresh();
        });
}

QFuture<CloseOutcome> PortsController::closeConnection(PortEntryPtr entry)
{
    // A closed connection that is selected stops being selected: a refresh
    // keeps a record that has gone, and the panel would go on showing it.
    return thenRefreshOnSuccess<CloseOutcome>(
        this, [&] { return m_scanner->closeConnection(entry); },
        [](CloseOutcome outcome) { return outcome == CloseOutcome::closed; },
        [this, entry] {
            if (m_selected == entry)
                m_selected.reset();
            return refresh();
        });
}

PortEntryList PortsController::portsOfPid(quint32 pid) const
{
    return m_scan->portsOfPid(pid);
}

void PortsController::dispose()
{
    m_timer->stop();
    // QML bindings listen through the engine's own notifier list, which
    // disconnect() does not reach; the flag silences them as well.
    m_disposed = true;
    disconnect(this, &PortsController::changed, nullptr, nullptr);
}

void PortsController::readRights()
{
    // The rights are the process's own, not the scan's: a scan that fails
    // must not make an administrator look like an ordinary user.
    try {
        m_elevated = m_scanner->isElevated();
    } catch (...) {
        // A system that cannot tell keeps what it told last.
    }
}

void PortsController::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void PortsController::rederive()
{
    ++m_generation;
    applyFilters();
    notify();
}

const VisibleChanges* PortsController::visibleChangesFrom(int listId) const
{
    return m_follow && m_follow->fromList == listId ? &m_follow->rows : nullptr;
}

void PortsController::applyFilters()
{
    showVisible(deriveVisible(*m_scan, m_view, orderFor(m_view.column, m_view.ascending)));
    // A new generation: its rows follow no earlier list.
    m_follow.reset();
}

const std::vector<quint32>& PortsController::orderFor(SortColumn column, bool ascending)
{
    // The scan's worker sorted every column; a scan stored without them (the
    // empty one before the first) is sorted here, once.
    std::vector<quint32>& up = m_orders[std::size_t(column)];
    if (qsizetype(up.size()) != m_scan->size())
        up = wholeOrder(*m_scan, column, true);
    if (ascending)
        return up;
    if (!m_descending || m_descending->column != column)
        m_descending = DescendingOrder{column, otherDirection(*m_scan, column, up)};
    return m_descending->positions;
}

void PortsController::showVisible(VisibleList visible)
{
    m_visible = std::move(visible);
    ++m_visibleListId;

    if (!m_selected)
        return;
    // The same socket in the fresh list, if it is visible; otherwise the old
    // record stays selected.
    const PortEntry& old = *m_selected;
    for (const PortEntryPtr& entry : m_visible.entries) {
        if (sameSocket(*entry, old)) {
            m_selected = entry;
            return;
        }
    }
}

}  // namespace tavrel
