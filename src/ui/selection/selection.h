// SPDX-License-Identifier: MIT
#pragma once

// Everything done to the selected socket, in one place: which actions apply
// and why not (selection_rules), the copies, reveal, and the two actions that
// need the user's word first. requestTerminate() and requestCloseConnection()
// hold the entry itself and ask for a confirmation (confirmationRequested,
// with the texts of the question); confirm() runs exactly the held action
// through the controller, cancel() drops it. The held entry stays the one the
// user asked about even when the selection moves on meanwhile: a refresh must
// not turn "end nginx" into "end whatever is selected now". Every outcome
// comes back as one notification text.
//
// The table's row menu, the details panel and the window's keys bind to one
// Selection that the page owns; an outcome that arrives after it is gone is
// dropped with it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "details_panel/details_text.h"
#include "details_panel/file_revealer.h"
#include "history_window/history_browser.h"
#include "models/host_system.h"
#include "models/port_entry.h"
#include "selection/selection_copy.h"
#include "services/connection_close.h"
#include "state/ports_controller.h"

namespace tavrel {

class Selection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(tavrel::history::HistoryBrowser* history READ history WRITE setHistory NOTIFY historyChanged)
    Q_PROPERTY(bool hasEntry READ hasEntry NOTIFY changed)
    Q_PROPERTY(qint64 pid READ pid NOTIFY changed)
    Q_PROPERTY(QString processName READ processName NOTIFY changed)
    Q_PROPERTY(bool canCopyRemoteAddress READ canCopyRemoteAddress NOTIFY changed)
    Q_PROPERTY(bool canCopyPath READ canCopyPath NOTIFY changed)
    Q_PROPERTY(QString revealLabel READ revealLabel NOTIFY changed)
    Q_PROPERTY(bool canReveal READ canReveal NOTIFY changed)
    Q_PROPERTY(QString revealHint READ revealHint NOTIFY changed)
    Q_PROPERTY(bool offersCloseConnection READ offersCloseConnection NOTIFY changed)
    Q_PROPERTY(bool canCloseConnection READ canCloseConnection NOTIFY changed)
    Q_PROPERTY(QString closeConnectionHint READ closeConnectionHint NOTIFY changed)
    Q_PROPERTY(bool canTerminate READ canTerminate NOTIFY changed)
    Q_PROPERTY(QString terminateHint READ terminateHint NOTIFY changed)
    Q_PROPERTY(Action pendingAction READ pendingAction NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmIcon READ confirmIcon NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmQuestion READ confirmQuestion NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY confirmationChanged)

public:
    enum Copy {
        CopyLocalAddress = int(CopyKind::localAddress),
        CopyRemoteAddress = int(CopyKind::remoteAddress),
        CopyPid = int(CopyKind::pid),
        CopyPath = int(CopyKind::path),
        CopyRow = int(CopyKind::row),
        CopySummary = int(CopyKind::summary),
    };
    Q_ENUM(Copy)

    // The action waiting for its confirmation.
    enum Action { NoAction, Terminate, CloseConnection };
    Q_ENUM(Action)

    explicit Selection(QObject* parent = nullptr);
    ~Selection() override;

    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);
    // The history window's browser, which the history actions open.
    history::HistoryBrowser* history() const { return m_history; }
    void setHistory(history::HistoryBrowser* history);
    // Tests hand in a revealer over a recording launcher.
    void setRevealer(std::unique_ptr<FileRevealer> revealer);
    // The system whose rules and texts apply; the build's own by default.
    HostSystem hostSystem() const { return m_system; }
    void setHostSystem(HostSystem system);

    const PortEntryPtr& entry() const { return m_rules.entry; }
    // The entry the pending action holds; null while none waits.
    const PortEntryPtr& heldEntry() const { return m_pending.entry; }

    bool hasEntry() const { return m_rules.entry != nullptr; }
    qint64 pid() const { return m_rules.entry ? qint64(m_rules.entry->pid) : -1; }
    // The process as the table shows it.
    QString processName() const;
    bool canCopyRemoteAddress() const { return m_rules.canCopyRemote; }
    bool canCopyPath() const { return m_rules.canCopyPath; }
    QString revealLabel() const;
    bool canReveal() const { return m_rules.canReveal; }
    QString revealHint() const { return m_rules.revealHint; }
    bool offersCloseConnection() const { return m_rules.closeBlock != CloseBlock::notAConnection; }
    bool canCloseConnection() const { return m_rules.entry && m_rules.closeBlock == CloseBlock::none; }
    QString closeConnectionHint() const { return m_rules.closeHint; }
    bool canTerminate() const { return m_rules.canTerminate; }
    QString terminateHint() const { return m_rules.terminateHint; }

    Action pendingAction() const { return m_pending.action; }
    QString confirmIcon() const;
    QString confirmTitle() const;
    QString confirmQuestion() const;
    QString confirmLabel() const;

    // Puts that text of the selected entry on the clipboard; the notification
    // follows only when the clipboard took it.
    Q_INVOKABLE bool copy(int what);
    // Shows the executable in the file manager; nothing while reveal is not
    // offered. A notification follows when no file manager took it.
    Q_INVOKABLE void reveal();
    // Limits the list to the selected entry's process.
    Q_INVOKABLE void showOnlyItsProcess();
    // Opens the history of the selected entry's local port, or of its
    // process, over the whole history.
    Q_INVOKABLE void showPortHistory();
    Q_INVOKABLE void showProcessHistory();
    // Closes the panel: nothing is selected any more.
    Q_INVOKABLE void clear();

    // Holds the selected entry and asks for the confirmation; false, holding
    // nothing new, where the action does not apply.
    Q_INVOKABLE bool requestTerminate();
    Q_INVOKABLE bool requestCloseConnection();
    // Runs the held action, once; one notification follows unless it fails
    // with an error or this object is gone by then.
    Q_INVOKABLE void confirm();
    // Drops the held action, running nothing.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void controllerChanged();
    void historyChanged();
    void changed();
    void confirmationChanged();
    // The page shows the question of the pending action (confirm… properties).
    void confirmationRequested();
    void notificationRequested(const QString& text);

private:
    struct Rules {
        PortEntryPtr entry;
        bool canCopyRemote = false;
        bool canCopyPath = false;
        bool canReveal = false;
        QString revealHint;
        CloseBlock closeBlock = CloseBlock::notAConnection;
        QString closeHint;
        bool canTerminate = false;
        QString terminateHint;
        bool operator==(const Rules&) const = default;
    };
    struct Pending {
        Action action = NoAction;
        PortEntryPtr entry;
    };

    void sync();
    bool hold(Action action);

    QPointer<PortsController> m_controller;
    QPointer<history::HistoryBrowser> m_history;
    QMetaObject::Connection m_changedConnection;
    std::unique_ptr<FileRevealer> m_revealer;
    HostSystem m_system = buildHostSystem();
    Rules m_rules;
    Pending m_pending;
};

}  // namespace tavrel
