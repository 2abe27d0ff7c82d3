// SPDX-License-Identifier: MIT
#pragma once

// The home page's composed texts for QML; the views pass the controller's
// values in, so their bindings follow the controller's notifications.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class HomeTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // [{seconds, caption}, …] in the order the interval selector shows them.
    Q_PROPERTY(QVariantList intervalChoices READ intervalChoices CONSTANT)

public:
    explicit HomeTexts(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString modeLine(bool elevated) const;
    Q_INVOKABLE QString rightsNotice(bool elevated) const;
    Q_INVOKABLE QString shown(int visible, int total) const;
    Q_INVOKABLE QString protocolCounts(int tcp, int udp) const;
    Q_INVOKABLE QString unreadTables(const QStringList& tables) const;
    // `cover` is PortsController::recentChangesCover.
    Q_INVOKABLE QString recentChanges(int cover, int added, int closed) const;
    Q_INVOKABLE QString processChip(const QString& processName, qint64 pid) const;
    Q_INVOKABLE QString updated(const QDateTime& lastUpdated, qint64 scanMicros, bool lastFailed) const;

    QVariantList intervalChoices() const;
};

}  // namespace tavrel
