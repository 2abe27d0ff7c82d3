// SPDX-License-Identifier: MIT
#pragma once

// The window's side of the history's writer: how long and how much it keeps
// (kept in the settings and handed to the writer at once), clearing it, and
// what the writer has to tell — why it is paused, what it had to do with a
// damaged or newer file. The writer is asked again whenever the window's
// state changes, which a stored scan always does: no timer of its own, so a
// window at rest stays at rest.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "history/retention.h"

class QSettings;

namespace tavrel::history {
class HistoryWriter;
}

namespace tavrel {

class HistorySettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program creates the history's settings")

    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(int maxAgeDays READ maxAgeDays WRITE setMaxAgeDays NOTIFY retentionChanged)
    Q_PROPERTY(int maxMegabytes READ maxMegabytes WRITE setMaxMegabytes NOTIFY retentionChanged)
    Q_PROPERTY(int minDays READ minDays CONSTANT)
    Q_PROPERTY(int maxDays READ maxDays CONSTANT)
    Q_PROPERTY(int minMegabytes READ minMegabytes CONSTANT)
    Q_PROPERTY(int maxMegabytesLimit READ maxMegabytesLimit CONSTANT)
    Q_PROPERTY(bool paused READ paused NOTIFY statusChanged)
    Q_PROPERTY(QString pauseReason READ pauseReason NOTIFY statusChanged)
    // The writer's last notice until the user dismisses it; empty when none.
    Q_PROPERTY(QString notice READ notice NOTIFY statusChanged)

public:
    // `writer` may be gone (or never made): the settings are then kept and
    // shown, and clearing does nothing. The writer is not kept alive by this.
    HistorySettings(QSettings& settings, std::weak_ptr<history::HistoryWriter> writer,
                    QObject* parent = nullptr);

    bool available() const { return !m_writer.expired(); }
    int maxAgeDays() const { return m_retention.maxAgeDays; }
    int maxMegabytes() const { return m_retention.maxMegabytes; }
    void setMaxAgeDays(int days);
    void setMaxMegabytes(int megabytes);
    static int minDays() { return history::Retention::minDays; }
    static int maxDays() { return history::Retention::maxDays; }
    static int minMegabytes() { return history::Retention::minMegabytes; }
    static int maxMegabytesLimit() { return history::Retention::largestMegabytes; }

    bool paused() const { return m_paused; }
    QString pauseReason() const { return m_pauseReason; }
    QString notice() const { return m_notice; }

    // Deletes every life kept; the window asks the user first.
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void dismissNotice();

public Q_SLOTS:
    // Takes the writer's state and notices; cheap enough to call on every
    // change of the window's state.
    void pollStatus();

Q_SIGNALS:
    void retentionChanged();
    void statusChanged();
    // A new notice came (also shown by `notice`): for a passing message.
    void noticed(const QString& text);
    // The history was cleared: what shows it reads it again.
    void cleared();

private:
    void apply(history::Retention retention);

    QSettings& m_settings;
    std::weak_ptr<history::HistoryWriter> m_writer;
    history::Retention m_retention;
    bool m_paused = false;
    QString m_pauseReason;
    QString m_notice;
};

}  // namespace tavrel
