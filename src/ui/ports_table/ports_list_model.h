// SPDX-License-Identifier: MIT
#pragma once

// The controller's visible list as a list model for the table, applied as a
// diff on each notification of the controller, never as a reset.
//
// A refresh is applied by socket identity: rows of sockets that are gone are
// removed where they stand, rows of new sockets inserted where they belong,
// the few rows that changed places moved, and rows whose entry changed report
// dataChanged. So a row keeps its delegate (its entrance, its hover) for as
// long as its socket is shown, and the view keeps the rows it shows in place
// when rows come and go above them. A change of search, filter or sort (a new
// generation) gives every row a new key instead: the rows are rewritten in
// place, and each plays its entrance again.
//
// A refresh also marks what changed on the machine, as the controller's last
// scan comparison tells: rows of sockets new in that scan carry the time they
// came (newSince) for as long as their tint fades, and rows of sockets that
// closed are marked closing just before they are removed, so the view can
// fade them out. A new generation, the first scan and notifications that bring
// no new scan mark nothing.

#include <QAbstractListModel>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "models/port_entry.h"
#include "query/socket_key.h"
#include "state/ports_controller.h"

namespace tavrel {

struct RowMatch;

class PortsListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The row of the controller's selection, -1 when it is not shown.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)
    // How many rows the last refresh removed because their socket closed.
    Q_PROPERTY(int closedRows READ closedRows NOTIFY refreshApplied)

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
        // The socket closed: the row is about to be removed.
        ClosingRole,
    };
    Q_ENUM(Role)

    explicit PortsListModel(QObject* parent = nullptr);
    ~PortsListModel() override;

    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);

    int count() const { return rowCount(); }
    int selectedRow() const { return m_selectedRow; }
    int closedRows() const { return m_closedRows; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    PortEntryPtr entryAt(int row) const;

    // A click on a row: the selected row is deselected, any other selected.
    Q_INVOKABLE void tapRow(int row);
    // Selects the row (a double-click, a key, a right-click): never deselects.
    Q_INVOKABLE void selectRow(int row);
    // Where a navigation key takes the keyboard's row: up and down by one,
    // page up and down by `pageRows`, home and end to the first and last row.
    // `current` -1 (no row yet) starts before the first row for the keys that
    // go down and after the last for those that go up. -1 for any other key
    // or an empty list.
    Q_INVOKABLE int rowAfterKey(int key, int current, int pageRows) const;

    // How long a new socket's row stays tinted.
    static constexpr qint64 newTintMs = 3000;

Q_SIGNALS:
    void controllerChanged();
    void countChanged();
    void selectedRowChanged();
    // After the changes of one refresh.
    void refreshApplied();

private:
    void sync();
    // A new generation: every row takes the entry at its place and a new key.
    void rewriteInPlace(const PortEntryList& next);
    // A refresh: removes, moves and inserts by socket identity.
    void applyBySocket(const PortEntryList& next);
    void removeGone(const PortEntryList& previous, const RowMatch& match);
    void moveOutOfOrder(const PortEntryList& previous, const RowMatch& match);
    void insertNew(const PortEntryList& next, const RowMatch& match);
    void updateSelection(const PortEntryPtr& selected);
    // Takes the marks of the controller's last scan comparison.
    void takeChangeMarks();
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
    // The rows of sockets that closed, while a refresh removes them.
    QSet<const PortEntry*> m_closing;
    int m_closedRows = 0;

    // While a refresh is being applied the rows are m_head followed by m_tail
    // from m_tailFrom on, so every step (a run removed, a row moved, a run
    // inserted) changes the rows at one place without copying the list. The
    // entries are owned by the lists being compared meanwhile.
    bool m_applying = false;
    std::vector<const PortEntry*> m_head;
    std::vector<const PortEntry*> m_tail;
    std::size_t m_tailFrom = 0;
};

}  // namespace tavrel
