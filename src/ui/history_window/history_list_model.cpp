// SPDX-License-Identifier: MIT
#include "history_list_model.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace tavrel::history {

// Feeds a view with pages of lives read on a pool of one thread. query() starts a new generation
// and calls request(), which runs loadHistoryPage() on the pool; when it finishes, the watcher
// hands the page to take(), which replaces or extends the rows. fetchMore() enters at request()
// with the cursor of the last page. m_generation stays on the model's own thread, while m_latest
// is its atomic copy for the workers.
HistoryListModel::HistoryListModel(QObject* parent) : QAbstractListModel(parent)
{
    m_pool.setMaxThreadCount(1);
}

HistoryListModel::~HistoryListModel()
{
    // Whatever is still queued is stale now; the read in progress is waited
    // for by the pool, which owns its thread.
    m_latest->store(0);
    // Generations start at 1, so the 0 just stored matches no request. The worker holds m_latest
    // by shared pointer and the rest by copy, so it reads nothing from the model being destroyed.
    m_pool.clear();
}

void HistoryListModel::query(const QString& path, const HistoryFilter& filter)
{
    ++m_generation;
    m_latest->store(m_generation);
    m_path = path;
    m_filter = filter;
    // Without its cursor the old query cannot be continued. Its rows stay on show until the new
    // first page arrives.
    m_next.reset();
    request(std::nullopt);
}

void HistoryListModel::request(std::optional<PageCursor> after)
{
    // Set before the read starts, so canFetchMore() refuses a second request for the same cursor.
    setLoading(true);
    const quint64 generation = m_generation;
    const bool first = !after;
    auto* watcher = new QFutureWatcher<LoadedPage>(this);
    connect(watcher, &QFutureWatcher<LoadedPage>::finished, this, [this, watcher, generation, first] {
        watcher->deleteLater();
        if (watcher->future().resultCount() == 0)
            return;
        // A skipped read also ends with a result, an empty page; take() drops it by its
        // generation.
        take(generation, first, watcher->result());
    });
    // The future is set after connecting, so a read that finishes at once is not missed.
    watcher->setFuture(QtConcurrent::run(
        &m_pool, [latest = m_latest, generation, path = m_path, filter = m_filter, size = m_pageSize, after,
                  zone = m_zone]() -> LoadedPage {
            // A query superseded before its turn costs nothing.
            if (latest->load() != generation)
                return {};
            return loadHistoryPage(path, filter, size, after, zone);
        }));
}

void HistoryListModel::take(quint64 generation, bool first, LoadedPage page)
{
    // Loading stays on here, because the newer query is still running and its page will end it.
    if (generation != m_generation)
        return;
    // The old values are kept to signal only real changes, and only after the rows, cursor and
    // loading flag are settled.
    const bool hadNoFile = m_noFile;
    const QString hadError = m_error;
    const int hadCount = count();
    m_noFile = page.noFile;
    m_error = page.error;
    m_next = page.next;
    if (first) {
        beginResetModel();
        m_rows = std::move(page.lives);
        endResetModel();
    } else if (!page.lives.empty()) {
        const int from = count();
        // The last row is inclusive: 50 lives after 200 rows give 200 to 249. An empty page would
        // give a last row before the first, so it is left out above.
        beginInsertRows({}, from, from + int(page.lives.size()) - 1);
        std::move(page.lives.begin(), page.lives.end(), std::back_inserter(m_rows));
        endInsertRows();
    }
    setLoading(false);
    if (hadNoFile != m_noFile || hadError != m_error)
        Q_EMIT outcomeChanged();
    if (hadCount != count())
        Q_EMIT countChanged();
    // Sent even when nothing else changed, since the same empty result may now answer a different
    // filter.
    Q_EMIT pageLoaded(first);
}

void HistoryListModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ShownLife& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case OpenedRole: return row.texts.opened;
    case ClosedRole: return row.texts.closed;
    case DurationRole: return row.texts.duration;
    case ProtocolRole: return row.texts.protocol;
    case LocalRole: return row.texts.local;
    case RemoteRole: return row.texts.remote;
    case ProcessRole: return row.texts.process;
    case CloseKindRole: return row.texts.closeKind;
    case IsOpenRole: return !row.life.closedAt.has_value();
    default: return {};
    }
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{OpenedRole, "opened"},     {ClosedRole, "closed"},   {DurationRole, "duration"},
            {ProtocolRole, "protocol"}, {LocalRole, "local"},     {RemoteRole, "remote"},
            {ProcessRole, "process"},   {CloseKindRole, "closeKind"}, {IsOpenRole, "isOpen"}};
}

bool HistoryListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_next.has_value() && !m_loading;
}

void HistoryListModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        request(m_next);
}

const SocketLife* HistoryListModel::lifeAt(int row) const
{
    // The pointer leads into m_rows, and a reset or an appended page may invalidate it; use it at
    // once and do not keep it.
    return row >= 0 && row < count() ? &m_rows[std::size_t(row)].life : nullptr;
}

}  // namespace tavrel::history
