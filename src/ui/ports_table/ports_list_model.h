// SPDX-License-Identifier: MIT
#pragma once

// The controller's visible list as a list model for the table, applied as a
// diff on each notification of the controller, never as a reset.
//
// A refresh is applied as the scan's own changes (the controller's
// visibleChangesFrom): the scan paired its sockets with the previous scan's
// once, on its worker, and the model takes that pairing row by row instead of
// pairing sockets again. Rows of sockets that are gone are removed where they
// stand, rows of new sockets inserted where they belong, the few rows that
// changed places moved, and rows whose entry changed report dataChanged; a
// refresh that changed nothing reports nothing. So a row keeps its delegate (its entrance, its hover) for as
// long as its socket is shown, and the view keeps the rows it shows in place
// when rows come and go above them. A change of search, filter or sort (a new
// generation) gives every row a new key instead: the rows are rewritten in
// place, and each plays its entrance again.
//
// A refresh also marks what changed on the machine, as the controller's last
// scan comparison tells: rows of sockets new in that scan carry the time they
// came (newSince) for as long as their tint fades, and rows of sockets that
// closed stay where they stood, marked closing, for their fade (closeFadeMs),
// and are then removed by the model. So the rows are the controller's list
// plus the closing rows, and the view draws exactly the rows: it needs no
// remove transition that could leave a row drawn after it has gone. A new
// generation, the first scan and notifications that bring no new scan mark
// nothing; a new generation drops the closing rows at once.
//
// The model also keeps the keyboard's place (keyboard_place.h): the row last
// selected or clicked, carried by its socket, or the gap its row left.

#include <QAbstractListModel>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "keyboard_place.h"
#include "models/port_entry.h"
#include "query/socket_key.h"
#include "row_diff_steps.h"
#include "state/ports_controller.h"

namespace tavrel {

class PortsListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The row of the controller's selection, -1 when it is not shown.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)
    // The keyboard's row, -1 while it stands in a gap or nowhere.
    Q_PROPERTY(int keyboardRow READ keyboardRow NOTIFY keyboardRowChanged)

public:
    enum Role {
        ProtocolLabelRole = Qt::UserRole + 1,
        IsUdpRole,
        LocalPortRole,
        LocalAddressRole,
        RemoteEndpointRole,
        StateLabelRole,
        StateColorRole,
        PidRole,
        ProcessNameRole,
        ServicesTextRole,
        HasServicesRole,
        IsSystemProcessRole,
        IsSelectedRole,
        RowKeyRole,
        EntranceDelayRole,
        // When the socket was first seen (ms since the epoch), 0 when it is
        // not new or its tint has faded.
        NewSinceRole,
        // The socket closed: the row fades out, then the model removes it.
        ClosingRole,
        // The traffic cells' texts (query/traffic_text.h).
        ReceivedTextRole,
        SentTextRole,
        RateTextRole,
        // Bytes went through the connection since the previous refresh.
        IsBusyRole,
    };
    Q_ENUM(Role)

    explicit PortsListModel(QObject* parent = nullptr);
    ~PortsListModel() override;

    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);

    int count() const { return rowCount(); }
    int selectedRow() const { return m_selectedRow; }
    int keyboardRow() const;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    PortEntryPtr entryAt(int row) const;

    // A click on a row: the selected row is deselected, any other selected.
    Q_INVOKABLE void tapRow(int row);
    // Selects the row (a double-click, a key, a right-click): never deselects.
    // A closing row takes no selection.
    Q_INVOKABLE void selectRow(int row);
    // The keyboard stands on this row from now on (a press on it).
    Q_INVOKABLE void setKeyboardRow(int row);
    // Where a navigation key (or Enter) takes the keyboard from the selected
    // row, else from its place; closing rows are passed over. -1 for another
    // key or when no row can be taken.
    Q_INVOKABLE int rowForKey(int key, int pageRows) const;
    // Where a navigation key takes the keyboard's row: up and down by one,
    // page up and down by `pageRows`, home and end to the first and last row.
    // `current` -1 (no row yet) starts before the first row for the keys that
    // go down and after the last for those that go up. -1 for any other key
    // or an empty list.
    Q_INVOKABLE int rowAfterKey(int key, int current, int pageRows) const;

    // How long a new socket's row stays tinted.
    static constexpr qint64 newTintMs = 3000;
    // How long a closed socket's row stays for its fade.
    static constexpr int closeFadeMs = 1000;

Q_SIGNALS:
    void controllerChanged();
    void countChanged();
    void selectedRowChanged();
    void keyboardRowChanged();

private:
    void sync();
    // A new generation: every row takes the entry at its place and a new key.
    void rewriteInPlace(const PortEntryList& next);
    // A stored scan: the rows follow `changes`, the closed ones fade.
    void followScan(const PortEntryList& next, const VisibleChanges& changes);
    // Takes the rows to `next` in the steps of `match`.
    void applyRows(const PortEntryList& next, RowMatch match);
    // Removes the closing rows whose fade is over.
    void dropFadedRows();
    void setKeyboardPlace(KeyboardPlace place);
    void updateSelection(const PortEntryPtr& selected);
    // Takes the new sockets of the controller's last scan comparison.
    void takeNewMarks();
    // A socket back while the row of its earlier life fades takes that row
    // again: its row follows `next`'s row of it and fades no more.
    void reviveReturning(const PortEntryList& next, const VisibleChanges& changes,
                         std::vector<qint32>& nextRowOf, std::vector<char>& closing);
    // Sets the timer for the next fade to end.
    void scheduleFade();
    qint64 newSince(const PortEntry& entry) const;
    const PortEntry* rowEntry(int row) const;

    QPointer<PortsController> m_controller;
    QMetaObject::Connection m_changedConnection;
    PortEntryList m_entries;
    PortEntryPtr m_selected;
    int m_selectedRow = -1;
    int m_generation = 0;

    // Sockets new in a recent refresh, with when they came; pruned once
    // their tint has faded.
    QHash<SocketKey, qint64> m_newSince;
    // The controller's list the rows were last made from (visibleListId).
    int m_shownList = -1;
    // The rows of sockets that closed, while they fade, with when they go.
    QHash<const PortEntry*, qint64> m_closingUntil;
    QTimer m_fadeTimer;
    KeyboardPlace m_keyboard;

    // The steps of a refresh being applied, which announce its removes,
    // moves and inserts to the views; they are friends for the protected
    // begin/end calls of the model.
    friend class RowDiffSteps;
    RowDiffSteps m_steps;
};

}  // namespace tavrel
