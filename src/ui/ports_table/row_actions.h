// SPDX-License-Identifier: MIT
#pragma once

// What the row's context menu does with the selected entry: the right-click
// selects the row first, so every action acts on the controller's selection.
// The copy actions put a text of the entry on the clipboard and ask for the
// page's notification; the others only say whether they apply, the page
// runs their flows.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "models/port_entry.h"
#include "state/ports_controller.h"

namespace tavrel {

enum class RowCopy { localAddress, remoteAddress, pid, path, row };

// The text a copy action puts on the clipboard; none when the entry has
// nothing of that kind (no remote end, no path). Values are copied as they
// are, not as the table spells out hidden characters: a copied path must name
// the file. A path whose bytes did not decode names no file, so it is not
// offered.
std::optional<QString> rowCopyText(const PortEntry& entry, RowCopy what);
// The notification that follows a copy.
QString rowCopyNotice();

// Not one of the system's processes (pid 0 to 4), and still in the scan: an
// entry of `processPorts` (the scan's entries of that pid) has the same start time.
bool canTerminate(const PortEntry& entry, const PortEntryList& processPorts);

class RowActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool hasEntry READ hasEntry NOTIFY changed)
    Q_PROPERTY(bool canCopyRemoteAddress READ canCopyRemoteAddress NOTIFY changed)
    Q_PROPERTY(bool canCopyPath READ canCopyPath NOTIFY changed)
    Q_PROPERTY(bool offersCloseConnection READ offersCloseConnection NOTIFY changed)
    Q_PROPERTY(bool canCloseConnection READ canCloseConnection NOTIFY changed)
    Q_PROPERTY(qint64 pid READ pid NOTIFY changed)
    Q_PROPERTY(QString processName READ processName NOTIFY changed)
    Q_PROPERTY(bool canTerminate READ canTerminate NOTIFY changed)

public:
    enum Copy {
        CopyLocalAddress = int(RowCopy::localAddress),
        CopyRemoteAddress = int(RowCopy::remoteAddress),
        CopyPid = int(RowCopy::pid),
        CopyPath = int(RowCopy::path),
        CopyRow = int(RowCopy::row),
    };
    Q_ENUM(Copy)

    explicit RowActions(QObject* parent = nullptr);

    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);

    bool hasEntry() const { return m_entry != nullptr; }
    bool canCopyRemoteAddress() const { return m_canCopyRemote; }
    bool canCopyPath() const { return m_canCopyPath; }
    bool offersCloseConnection() const { return m_offersClose; }
    bool canCloseConnection() const { return m_canClose; }
    qint64 pid() const { return m_entry ? qint64(m_entry->pid) : -1; }
    // The process as the table shows it.
    QString processName() const;
    bool canTerminate() const { return m_canTerminate; }

    // Puts the selected entry's text on the clipboard; the notification
    // follows only when the clipboard took it.
    Q_INVOKABLE bool copy(int what);

Q_SIGNALS:
    void controllerChanged();
    void changed();
    void notificationRequested(const QString& text);

private:
    void sync();

    QPointer<PortsController> m_controller;
    QMetaObject::Connection m_changedConnection;
    PortEntryPtr m_entry;
    bool m_canCopyRemote = false;
    bool m_canCopyPath = false;
    bool m_offersClose = false;
    bool m_canClose = false;
    bool m_canTerminate = false;
};

}  // namespace tavrel
