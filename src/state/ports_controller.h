// SPDX-License-Identifier: MIT
#pragma once

// The observable view state behind the window: the last scan, its error, the
// filters, the search text, the sort order, the selection and the auto-refresh
// timer, and the visible list derived from them. Lives on the event loop; every
// change is followed by one `changed` notification.

#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "models/port_entry.h"
#include "query/scan_update.h"
#include "services/scanner.h"
#include "state/activity_log.h"
#include "state/recent_changes.h"
#include "state/shown_columns.h"

class QTimer;

namespace tavrel {


class PortsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program creates the controller")

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool refreshShown READ refreshShown NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdatedOrNull NOTIFY changed)
    Q_PROPERTY(qint64 scanDurationMicros READ scanDurationMicros NOTIFY changed)
    Q_PROPERTY(bool elevated READ elevated NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool showTcp READ showTcp NOTIFY changed)
    Q_PROPERTY(bool showUdp READ showUdp NOTIFY changed)
    Q_PROPERTY(bool showIpV4 READ showIpV4 NOTIFY changed)
    Q_PROPERTY(bool showIpV6 READ showIpV6 NOTIFY changed)
    Q_PROPERTY(bool onlyListening READ onlyListening NOTIFY changed)
    Q_PROPERTY(bool hasProcessFilter READ hasProcessFilter NOTIFY changed)
    Q_PROPERTY(qint64 processFilterPid READ processFilterPid NOTIFY changed)
    Q_PROPERTY(QString processFilterName READ processFilterName NOTIFY changed)
    Q_PROPERTY(int sortColumn READ sortColumnIndex NOTIFY changed)
    // The columns the user hid, by SortColumn number.
    Q_PROPERTY(QList<int> hiddenColumns READ hiddenColumnNumbers NOTIFY changed)
    Q_PROPERTY(bool ascending READ ascending NOTIFY changed)
    Q_PROPERTY(int autoRefreshSeconds READ autoRefreshSeconds NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(int generation READ generation NOTIFY changed)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY changed)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    Q_PROPERTY(int processCount READ processCount NOTIFY changed)
    Q_PROPERTY(int listeningCount READ listeningCount NOTIFY changed)
    Q_PROPERTY(int tcpCount READ tcpCount NOTIFY changed)
    Q_PROPERTY(int udpCount READ udpCount NOTIFY changed)
    // The connections' rates summed over the last scan; NaN when none was measured.
    Q_PROPERTY(double bytesPerSecond READ bytesPerSecond NOTIFY changed)
    Q_PROPERTY(QStringList unreadTables READ unreadTables NOTIFY changed)
    Q_PROPERTY(int recentChangesCover READ recentChangesCover NOTIFY changed)
    Q_PROPERTY(int recentNewCount READ recentNewCount NOTIFY changed)
    Q_PROPERTY(int recentClosedCount READ recentClosedCount NOTIFY changed)
    Q_PROPERTY(tavrel::ActivityLog* activity READ activity CONSTANT)

public:
    // Called on the scan's worker with each scan compared with the one before
    // it (nothing to compare with: every entry new), before the event loop
    // hears of the scan: what keeps a record of every socket's life is fed
    // from there, so the loop never waits for it. It may run after the
    // controller has gone; it must not touch the controller.
    using ScanListener = std::function<void(const ScanChanges& changes, const PortEntryList& entries)>;

    // Starts the first refresh at once: `loading` is already true on return.
    explicit PortsController(std::unique_ptr<Scanner> scanner, QObject* parent = nullptr);
    // With a listener of every scan from the first one on (setScanListener).
    PortsController(std::unique_ptr<Scanner> scanner, ScanListener listener, QObject* parent = nullptr);
    ~PortsController() override;

    const PortEntryList& allEntries() const;
    const PortEntryList& visibleEntries() const { return m_visible.entries; }
    bool loading() const { return m_loading; }
    // Whether the window shows the running refresh: the first one and those
    // the user asked for at once, the automatic ones only once they have run
    // longer than quietRefresh. A quick automatic refresh that changes
    // nothing then draws nothing but the time it landed.
    bool refreshShown() const { return m_refreshShown; }
    static constexpr std::chrono::milliseconds quietRefresh{500};
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QDateTime>& lastUpdated() const { return m_lastUpdated; }
    std::chrono::microseconds scanDuration() const { return m_scanDuration; }
    // Whether the program has administrator rights (root on Linux): asked of
    // the scanner when the controller starts and with every scan attempt, so
    // it holds even while every scan fails.
    bool elevated() const { return m_elevated; }
    // The search text as typed; the view query holds it trimmed and lower-cased.
    const QString& query() const { return m_queryText; }
    // What the views ask to see: filters, search, process and sort order.
    const ViewQuery& viewQuery() const { return m_view; }
    bool showTcp() const { return m_view.showTcp; }
    bool showUdp() const { return m_view.showUdp; }
    bool showIpV4() const { return m_view.showIpV4; }
    bool showIpV6() const { return m_view.showIpV6; }
    bool onlyListening() const { return m_view.onlyListening; }
    // The one process the list is limited to, and the name it was chosen by.
    const std::optional<quint32>& processFilter() const { return m_view.pid; }
    const QString& processFilterName() const { return m_processFilterName; }
    SortColumn sortColumn() const { return m_view.column; }
    bool ascending() const { return m_view.ascending; }
    const std::optional<std::chrono::milliseconds>& autoRefresh() const { return m_autoRefresh; }
    const PortEntryPtr& selected() const { return m_selected; }
    int generation() const { return m_generation; }

    // Counts over the whole last successful scan, whatever the filters; made
    // once per scan.
    int totalCount() const;
    int processCount() const;
    int listeningCount() const;
    int tcpCount() const;
    int udpCount() const;
    double bytesPerSecond() const;
    // The socket tables the last successful scan could not read ("UDP IPv6");
    // empty when it read them all.
    const QStringList& unreadTables() const { return m_unreadTables; }

    // What the last stored scan changed against the scan before it, by socket
    // identity: always one scan against the previous one, whatever the views
    // did meanwhile. Nothing after the first scan (it has nothing to compare with).
    const ScanChanges& lastChanges() const { return m_lastChanges; }
    // Names the visible list: it changes whenever the list is replaced.
    int visibleListId() const { return m_visibleListId; }
    // How the visible list follows the list `listId` row by row, when a
    // stored scan made it from that one (same generation); null otherwise.
    const VisibleChanges* visibleChangesFrom(int listId) const;
    // Whether the last stored scan was compared with one before it.
    bool hasLastChanges() const { return m_lastChanges.sincePrevious; }
    int lastNewCount() const { return int(m_lastChanges.added.size()); }
    int lastClosedCount() const { return int(m_lastChanges.closed.size()); }
    // What the stored scans of the last minute changed, summed (recent_changes.h).
    const RecentChanges& recentChanges() const { return m_recentChanges; }
    int recentChangesCover() const { return int(m_recentChanges.cover()); }
    int recentNewCount() const { return m_recentChanges.added(); }
    int recentClosedCount() const { return m_recentChanges.closed(); }
    // The counts of the stored scans of the last ten minutes, one point a scan.
    ActivityLog* activity() const { return m_activity; }

    // One scan cycle; dropped (completes at once, no notification) while one runs.
    QFuture<void> refresh();
    // The user's refresh: shown at once, also when it finds one running.
    Q_INVOKABLE void requestRefresh();
    // Stores the running scan at once if it has been made and prepared
    // already, without waiting for the event loop to hand it over; never
    // waits for a scan. The window calls it between building its views and
    // its first frame, so a scan done by then is in that first frame.
    // Whether it stored one (a failed scan is stored as the error).
    bool storeScanIfDone();
    Q_INVOKABLE void setQuery(const QString& query);
    void toggleProtocol(std::optional<bool> tcp, std::optional<bool> udp);
    void toggleFamily(std::optional<bool> ipV4, std::optional<bool> ipV6);
    // From QML: {tcp: bool} / {udp: bool}, {ipV4: bool} / {ipV6: bool}; omitted keys keep their flag.
    Q_INVOKABLE void toggleProtocol(const QVariantMap& values);
    Q_INVOKABLE void toggleFamily(const QVariantMap& values);
    Q_INVOKABLE void setOnlyListening(bool value);
    // Takes the filters and the sort order of `view` in one pass; the search
    // and the one-process filter stay as they are.
    void setFiltersAndOrder(const ViewQuery& view);
    // Limits the list to the entries of one process; `name` is only what the
    // view shows for it. A pid outside 0..2^32-1 names no process and changes
    // nothing.
    Q_INVOKABLE void setProcessFilter(qint64 pid, const QString& name);
    Q_INVOKABLE void clearProcessFilter();
    void sortBy(SortColumn column);
    Q_INVOKABLE void sortBy(int column) { sortBy(SortColumn(column)); }
    const ShownColumns& shownColumns() const { return m_columns; }
    void setShownColumns(const ShownColumns& columns);
    // Hides or shows one column; the port and the process always show. Hiding
    // the column the list is sorted by sorts it by port again; showing a
    // traffic column while none showed refreshes, so its figures come at once.
    Q_INVOKABLE void setColumnHidden(int column, bool hidden);
    void select(PortEntryPtr entry);
    Q_INVOKABLE void clearSelection() { select(nullptr); }
    void setAutoRefresh(std::optional<std::chrono::milliseconds> period);
    Q_INVOKABLE void setAutoRefreshSeconds(int seconds);
    // Ends the process with that pid and, when given, that start time; once it
    // is ended, clears the selection and waits for a refresh before it tells.
    QFuture<TerminateOutcome> terminate(qint64 pid, std::optional<quint64> startTime);
    // Closes one TCP connection without ending its process; after `closed`,
    // the outcome comes once the refresh that follows has finished.
    QFuture<CloseOutcome> closeConnection(PortEntryPtr entry);
    // Every entry of the last scan with that pid, in scan order, unfiltered.
    PortEntryList portsOfPid(quint32 pid) const;
    // Every process the last successful scan listed, with its start time when
    // it was read.
    const QHash<quint32, std::optional<quint64>>& processes() const { return m_processes; }
    // Cancels the timer, then drops every listener.
    Q_INVOKABLE void dispose();

    void setScanListener(ScanListener listener);

    // QML-facing forms of optional values.
    bool hasError() const { return m_error.has_value(); }
    QString errorText() const { return m_error.value_or(QString()); }
    QDateTime lastUpdatedOrNull() const { return m_lastUpdated.value_or(QDateTime()); }
    qint64 scanDurationMicros() const { return m_scanDuration.count(); }
    int sortColumnIndex() const { return int(m_view.column); }
    QList<int> hiddenColumnNumbers() const;
    int autoRefreshSeconds() const;
    bool hasSelection() const { return m_selected != nullptr; }
    int visibleCount() const { return int(m_visible.entries.size()); }
    bool hasProcessFilter() const { return m_view.pid.has_value(); }
    qint64 processFilterPid() const { return m_view.pid ? qint64(*m_view.pid) : -1; }

Q_SIGNALS:
    void changed();

private:
    void applyFilters();
    // The visible list becomes `visible`; the selection moves to its record of
    // the selected socket.
    void showVisible(VisibleList visible);
    // +1 generation, re-derive the visible list, notify.
    void rederive();
    struct Released;
    struct PreparedScan;
    // The scan in flight, being made or prepared on a worker, and its cycle.
    struct PendingScan;
    // Stores m_pending's scan (or its error) and ends its cycle.
    void storePending();
    Released storeScan(ScanResult result, ScanUpdate update);
    const std::vector<quint32>& orderFor(SortColumn column, bool ascending);
    static void releaseOffTheLoop(Released released);
    // Emits `changed` unless the controller was disposed.
    void notify();
    // Asks the scanner for the rights now; a failed answer keeps the last one.
    void readRights();
    // Shows the running refresh, if one runs.
    void showRefresh();

    std::unique_ptr<Scanner> m_scanner;
    // Shared with the scans' workers, which read it when their scan is compared.
    struct ListenerSlot {
        std::mutex mutex;
        ScanListener listener;
    };
    std::shared_ptr<ListenerSlot> m_scanListener = std::make_shared<ListenerSlot>();
    // Made once; running while auto-refresh is on.
    QTimer* m_timer = nullptr;
    // Shows an automatic refresh once it has run for quietRefresh.
    std::unique_ptr<QTimer> m_quietEnd;
    // The last successful scan, laid out for the filter passes and the counts.
    std::shared_ptr<const ScanIndex> m_scan;
    // The whole orders of m_scan: a pass keeps what matches in one of them,
    // without a sort. The worker sorted each column ascending; the descending
    // order of the current column is made from its ascending one and kept.
    ColumnOrders m_orders;
    struct DescendingOrder {
        SortColumn column;
        std::vector<quint32> positions;
    };
    std::optional<DescendingOrder> m_descending;
    ScanChanges m_lastChanges;
    RecentChanges m_recentChanges;
    ActivityLog* m_activity = nullptr;
    QHash<quint32, std::optional<quint64>> m_processes;
    VisibleList m_visible;
    int m_visibleListId = 0;
    // How m_visible follows the list before it, when a stored scan made it.
    struct ListFollow {
        int fromList;
        VisibleChanges rows;
    };
    std::optional<ListFollow> m_follow;
    // The list shown when the running scan started, which its worker followed.
    int m_followsList = -1;
    std::unique_ptr<PendingScan> m_pending;
    bool m_loading = false;
    bool m_refreshShown = false;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_lastUpdated;
    std::chrono::microseconds m_scanDuration{0};
    bool m_elevated = false;
    ViewQuery m_view;
    ShownColumns m_columns;
    QString m_queryText;
    QString m_processFilterName;
    QStringList m_unreadTables;
    std::optional<std::chrono::milliseconds> m_autoRefresh;
    PortEntryPtr m_selected;
    int m_generation = 0;
    bool m_disposed = false;
};

}  // namespace tavrel
