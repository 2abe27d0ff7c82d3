// SPDX-License-Identifier: MIT
#pragma once

// What the history window shows and how it is asked: the span (a chip back
// from now, or a from–to of the user's own), the search, one port or one
// process held fixed, and the selected life's details. Every change that
// names other lives asks the list anew; nothing is read while the window is
// closed, and opening it reads afresh.

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "history_list_model.h"
#include "history_range.h"

namespace tavrel::history {

class HistoryBrowser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(tavrel::history::HistoryListModel* lives READ lives CONSTANT)
    Q_PROPERTY(QStringList spanLabels READ spanLabels CONSTANT)
    Q_PROPERTY(int span READ span WRITE setSpan NOTIFY filterChanged)
    Q_PROPERTY(QString fromText READ fromText WRITE setFromText NOTIFY filterChanged)
    Q_PROPERTY(QString toText READ toText WRITE setToText NOTIFY filterChanged)
    Q_PROPERTY(bool fromValid READ fromValid NOTIFY filterChanged)
    Q_PROPERTY(bool toValid READ toValid NOTIFY filterChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
    Q_PROPERTY(QString fixedText READ fixedText NOTIFY filterChanged)
    Q_PROPERTY(bool fixedIsPort READ fixedIsPort NOTIFY filterChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    Q_PROPERTY(int selectedRow READ selectedRow WRITE setSelectedRow NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList details READ details NOTIFY selectionChanged)

public:
    // `span` while the from–to fields name the span.
    static constexpr int ownSpan = -1;

    explicit HistoryBrowser(QObject* parent = nullptr);

    // The history file; empty for the program's own.
    QString path() const { return m_path; }
    void setPath(const QString& path);
    bool active() const { return m_active; }
    void setActive(bool active);
    HistoryListModel* lives() { return &m_lives; }
    QStringList spanLabels() const { return history::spanLabels(); }

    int span() const { return m_span; }
    void setSpan(int span);
    const QString& fromText() const { return m_from.text; }
    void setFromText(const QString& text);
    const QString& toText() const { return m_to.text; }
    void setToText(const QString& text);
    bool fromValid() const { return m_from.valid; }
    bool toValid() const { return m_to.valid; }
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // "Порт 8080", "Процесс nginx (1234)"; empty while nothing is fixed.
    QString fixedText() const;
    bool fixedIsPort() const { return m_fixed.port.has_value(); }
    QString emptyText() const;

    int selectedRow() const { return m_selectedRow; }
    void setSelectedRow(int row);
    // The selected life's fields: a list of {label, value}.
    QVariantList details() const;

    // Every life of one port, local or remote, or of one process (its start
    // time tells it from another process that had the pid before; without
    // one, its name does), over the whole history; then the window opens.
    void showPort(quint16 port);
    void showProcess(quint32 pid, std::optional<quint64> startTime, const QString& name);

    // Asks for the window.
    Q_INVOKABLE void open() { Q_EMIT openRequested(); }
    Q_INVOKABLE void clearFixed();
    // Reads the lives again, as the filter stands (after the history was cleared).
    Q_INVOKABLE void reload() { refresh(); }
    // The filter as it is now, with relative spans ending `now`; nothing
    // while a typed moment is invalid.
    std::optional<HistoryFilter> filterAt(qint64 now) const;

Q_SIGNALS:
    void pathChanged();
    void activeChanged();
    void filterChanged();
    void emptyTextChanged();
    void selectionChanged();
    void openRequested();

private:
    struct TypedMoment {
        QString text;
        std::optional<qint64> at;
        bool valid = true;  // empty counts as valid: an open end
    };
    struct Fixed {
        std::optional<quint16> port;
        std::optional<quint32> pid;
        std::optional<quint64> startTime;
        QString name;
    };
    static TypedMoment typed(const QString& text);
    void ownSpanEdited();
    void refresh();

    HistoryListModel m_lives;
    QString m_path;
    bool m_active = false;
    int m_span = int(defaultSpan);
    TypedMoment m_from;
    TypedMoment m_to;
    QString m_searchText;
    Fixed m_fixed;
    int m_selectedRow = -1;
    bool m_queriedAll = false;  // the last query had no filter at all
};

}  // namespace tavrel::history
