// SPDX-License-Identifier: MIT
#include "history_browser.h"

#include <QDateTime>
#include <QVariantMap>

#include "history/history_database.h"

namespace tavrel::history {

// Gathers the chips, typed moments, search text and fixed port or process into one HistoryFilter
// and has the list model query it. The filter's setters ignore a value that changes nothing;
// otherwise they store it, signal, and call refresh(), which returns at once while the window is
// inactive. Changes made then simply wait in the members, and setActive(true) reads with all of
// them. Results come back through the model's signals: a reset drops the selection, whose row
// number would now mean another life, and each loaded page may change the empty-list text.
HistoryBrowser::HistoryBrowser(QObject* parent) : QObject(parent)
{
    connect(&m_lives, &HistoryListModel::modelReset, this, [this] { setSelectedRow(-1); });
    connect(&m_lives, &HistoryListModel::pageLoaded, this, &HistoryBrowser::emptyTextChanged);
}

void HistoryBrowser::setPath(const QString& path)
{
    if (m_path == path)
        return;
    m_path = path;
    Q_EMIT pathChanged();
    refresh();
}

void HistoryBrowser::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    refresh();
}

void HistoryBrowser::setSpan(int span)
{
    // Takes 0 to 4, the chips' positions. ownSpan (-1) is refused here, so ownSpanEdited() alone
    // can set it.
    if (span < 0 || span > int(RecentSpan::all))
        return;
    // The same chip still counts as a change while a field holds text: an unreadable "16.12"
    // leaves m_span where it was, and picking that chip again must clear the field.
    if (m_span == span && m_from.text.isEmpty() && m_to.text.isEmpty())
        return;
    m_span = span;
    m_from = {};
    m_to = {};
    Q_EMIT filterChanged();
    refresh();
}

HistoryBrowser::TypedMoment HistoryBrowser::typed(const QString& text)
{
    // Blank text keeps this start value: valid, but with no moment. The text is stored untrimmed,
    // just as it was typed.
    TypedMoment moment{text, std::nullopt, true};
    if (!text.trimmed().isEmpty()) {
        moment.at = parseTypedMoment(text);
        moment.valid = moment.at.has_value();
    }
    return moment;
}

void HistoryBrowser::setFromText(const QString& text)
{
    if (m_from.text == text)
        return;
    m_from = typed(text);
    ownSpanEdited();
}

void HistoryBrowser::setToText(const QString& text)
{
    if (m_to.text == text)
        return;
    m_to = typed(text);
    ownSpanEdited();
}

void HistoryBrowser::ownSpanEdited()
{
    // A span that ends before it starts names no moment: the end is wrong.
    if (m_from.at && m_to.at && *m_to.at < *m_from.at)
        m_to.valid = false;
    // An unreadable text has no moment either, so `valid` is what tells it from an emptied field.
    const bool bothEmpty = !m_from.at && !m_to.at && m_from.valid && m_to.valid;
    if (bothEmpty) {
        // Fields emptied again: back to the chip they replaced.
        if (m_span == ownSpan)
            m_span = int(defaultSpan);
    } else if (m_from.valid && m_to.valid) {
        m_span = ownSpan;
    }
    Q_EMIT filterChanged();
    // While a field is invalid, the list keeps its last answer; filterChanged has already gone
    // out, so the field can show its state.
    if (m_from.valid && m_to.valid)
        refresh();
}

void HistoryBrowser::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT filterChanged();
    refresh();
}

QString HistoryBrowser::fixedText() const
{
    if (m_fixed.port)
        return QStringLiteral("Порт %1").arg(*m_fixed.port);
    if (m_fixed.pid)
        return QStringLiteral("Процесс %1 (%2)").arg(m_fixed.name).arg(*m_fixed.pid);
    return {};
}

QString HistoryBrowser::emptyText() const
{
    // m_queriedAll belongs to the last query sent, not to the filter being edited. No rows mean an
    // empty history only if that query asked for everything.
    if (m_lives.historyMissing() || (m_queriedAll && m_lives.count() == 0))
        return QStringLiteral("История пуста");
    return QStringLiteral("За этот период ничего не записано");
}

void HistoryBrowser::setSelectedRow(int row)
{
    // A row outside the list becomes -1, which details() turns into no fields. Later pages are
    // appended, so they leave a selected row on the same life.
    if (!m_lives.lifeAt(row))
        row = -1;
    if (m_selectedRow == row)
        return;
    m_selectedRow = row;
    Q_EMIT selectionChanged();
}

QVariantList HistoryBrowser::details() const
{
    QVariantList fields;
    if (const SocketLife* life = m_lives.lifeAt(m_selectedRow)) {
        for (const LifeField& field : lifeFields(*life))
            fields.append(QVariantMap{{QStringLiteral("label"), field.label},
                                      {QStringLiteral("value"), field.value},
                                      {QStringLiteral("wraps"), field.wraps}});
    }
    return fields;
}

void HistoryBrowser::showPort(quint16 port)
{
    // Resetting the whole struct keeps a port and a process from being fixed together. The span,
    // fields and search go too, as any of them could hide lives of this port.
    m_fixed = {};
    m_fixed.port = port;
    m_span = int(RecentSpan::all);
    m_from = {};
    m_to = {};
    m_searchText.clear();
    Q_EMIT filterChanged();
    // With the window closed this reads nothing; the filter set above is used once the window
    // becomes active.
    refresh();
    Q_EMIT openRequested();
}

void HistoryBrowser::showProcess(quint32 pid, std::optional<quint64> startTime, const QString& name)
{
    m_fixed = {};
    m_fixed.pid = pid;
    m_fixed.startTime = startTime;
    m_fixed.name = name;
    m_span = int(RecentSpan::all);
    m_from = {};
    m_to = {};
    m_searchText.clear();
    Q_EMIT filterChanged();
    refresh();
    Q_EMIT openRequested();
}

void HistoryBrowser::clearFixed()
{
    if (!m_fixed.port && !m_fixed.pid)
        return;
    // The span and search stay as they are, so after showPort() alone the list widens to every
    // port over the whole history.
    m_fixed = {};
    Q_EMIT filterChanged();
    refresh();
}

// For the one-hour chip (1) and a `now` of 10 000 000, `since` is 6 400 000 and `until` stays
// empty.
std::optional<HistoryFilter> HistoryBrowser::filterAt(qint64 now) const
{
    HistoryFilter filter;
    if (m_span == ownSpan) {
        if (!m_from.valid || !m_to.valid)
            return std::nullopt;
        filter.since = m_from.at;
        filter.until = m_to.at;
    } else {
        filter.since = spanStart(RecentSpan(m_span), now);
    }
    filter.port = m_fixed.port;
    filter.pid = m_fixed.pid;
    if (m_fixed.pid) {
        // The start time names the one process; a pid without it may have
        // been several, the name narrows them to the one the user picked.
        if (m_fixed.startTime)
            filter.processStartTime = m_fixed.startTime;
        else
            filter.processName = m_fixed.name;
    }
    filter.text = m_searchText;
    return filter;
}

void HistoryBrowser::refresh()
{
    if (!m_active)
        return;
    // Relative spans are counted from the moment of each refresh. The model keeps this filter for
    // its later pages, so their start does not drift while the user scrolls.
    const std::optional<HistoryFilter> filter = filterAt(QDateTime::currentMSecsSinceEpoch());
    if (!filter)
        return;
    m_queriedAll = !filter->since && !filter->until && !filter->port && !filter->pid
                   && filter->text.trimmed().isEmpty();
    m_lives.query(m_path.isEmpty() ? defaultHistoryPath() : m_path, *filter);
}

}  // namespace tavrel::history
