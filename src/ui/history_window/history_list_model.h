// SPDX-License-Identifier: MIT
#pragma once

// The lives the history window lists, newest first, a page at a time: the
// first page when a query is given, the next when the view nears the end
// (canFetchMore/fetchMore). Every page is read on a worker thread; the event
// loop only takes the finished page in. A new query supersedes the one in
// flight: each request carries the query's generation, a worker that starts
// on a superseded request skips it, and a page of a superseded query that
// arrives anyway is dropped.

#include <QAbstractListModel>
#include <QThreadPool>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "history_page_load.h"

namespace tavrel::history {

class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The history browser makes its list")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool historyMissing READ historyMissing NOTIFY outcomeChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY outcomeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        OpenedRole = Qt::UserRole + 1,
        ClosedRole,
        DurationRole,
        ProtocolRole,
        LocalRole,
        RemoteRole,
        ProcessRole,
        CloseKindRole,
        IsOpenRole,
    };
    static constexpr int defaultPageSize = 200;

    explicit HistoryListModel(QObject* parent = nullptr);
    ~HistoryListModel() override;

    // Lists the lives of `filter` in the file at `path`, from the first page.
    void query(const QString& path, const HistoryFilter& filter);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    // The life of a row; null outside the list.
    const SocketLife* lifeAt(int row) const;

    bool loading() const { return m_loading; }
    bool historyMissing() const { return m_noFile; }
    const QString& errorText() const { return m_error; }
    int count() const { return int(m_rows.size()); }

    // Tests choose the page size and the zone of the moments.
    void setPageSize(int size) { m_pageSize = size; }
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

Q_SIGNALS:
    void loadingChanged();
    void outcomeChanged();
    void countChanged();
    // A page of the current query is in; `first` when it replaced the list.
    void pageLoaded(bool first);

private:
    void request(std::optional<PageCursor> after);
    void take(quint64 generation, bool first, LoadedPage page);
    void setLoading(bool loading);

    // One thread: pages are read one after another, and a burst of queries
    // (typing) leaves at most one stale read running.
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_generation = 0;
    QString m_path;
    HistoryFilter m_filter;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    int m_pageSize = defaultPageSize;
    std::vector<ShownLife> m_rows;
    std::optional<PageCursor> m_next;
    bool m_loading = false;
    bool m_noFile = false;
    QString m_error;
};

}  // namespace tavrel::history
