// SPDX-License-Identifier: MIT
#include "ui/history_settings/history_settings.h"

#include <QFutureWatcher>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include "history/history_writer.h"

namespace tavrel {

// Keeps the history's age and size limits in step between the settings store, the history writer
// and whoever listens to the signals. The limits are read and handed to the writer at
// construction; later changes from both setters pass through apply. The writer is held weakly and
// locked for each use: once it is gone, limits are still saved, while clearing and polling do
// nothing. pollStatus copies the writer's state into members and has to be called from outside, as
// no timer here drives it.
HistorySettings::HistorySettings(QSettings& settings, std::weak_ptr<history::HistoryWriter> writer,
                                 QObject* parent)
    : QObject(parent), m_settings(settings), m_writer(std::move(writer)),
      m_retention(history::readRetention(settings))
{
    if (const auto writer = m_writer.lock())
        writer->setRetention(m_retention.maxAgeDays, m_retention.maxBytes());
}

void HistorySettings::setMaxAgeDays(int days)
{
    history::Retention retention = m_retention;
    retention.maxAgeDays = days;
    apply(retention);
}

void HistorySettings::setMaxMegabytes(int megabytes)
{
    history::Retention retention = m_retention;
    retention.maxMegabytes = megabytes;
    apply(retention);
}

void HistorySettings::apply(history::Retention retention)
{
    // Bounding comes before the comparison, so a request that is cut back to the limits already in
    // force writes nothing and emits nothing.
    retention = retention.bounded();
    if (retention == m_retention)
        return;
    m_retention = retention;
    history::writeRetention(m_settings, m_retention);
    if (const auto writer = m_writer.lock())
        writer->setRetention(m_retention.maxAgeDays, m_retention.maxBytes());
    Q_EMIT retentionChanged();
}

void HistorySettings::clearHistory()
{
    const auto writer = m_writer.lock();
    if (!writer)
        return;
    writer->clearAll();
    // Told once the writer has done it (or after a while, if it is paused),
    // so that what shows the history reads it empty; the wait is a worker's.
    auto* done = new QFutureWatcher<void>(this);
    // Connected before setFuture, so that a flush that ends at once is not missed.
    connect(done, &QFutureWatcher<void>::finished, this, [this, done] {
        done->deleteLater();
        Q_EMIT cleared();
    });
    // The worker captures a weak pointer and not this object, so it does not depend on the
    // object's lifetime while it waits.
    done->setFuture(QtConcurrent::run([weak = m_writer] {
        if (const auto writer = weak.lock())
            writer->flush(std::chrono::seconds(5));
    }));
}

void HistorySettings::dismissNotice()
{
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    Q_EMIT statusChanged();
}

void HistorySettings::pollStatus()
{
    const auto writer = m_writer.lock();
    if (!writer)
        return;
    const history::WriterStatus status = writer->status();
    const QStringList notices = writer->takeNotices();
    const bool statusMoved = status.paused != m_paused || status.reason != m_pauseReason;
    if (!statusMoved && notices.isEmpty())
        return;
    m_paused = status.paused;
    m_pauseReason = status.paused ? status.reason : QString();
    // Only the newest notice is kept, but each one is signalled: with A and B waiting, the member
    // holds B and noticed() is emitted for A, then B. The members are set before the first signal,
    // so slots read the new state.
    if (!notices.isEmpty())
        m_notice = notices.last();
    Q_EMIT statusChanged();
    for (const QString& notice : notices)
        Q_EMIT noticed(notice);
}

}  // namespace tavrel
