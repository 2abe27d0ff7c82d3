// SPDX-License-Identifier: MIT
#pragma once

// The controller's visible list as a list model for the table. Each
// notification of the controller is applied as a diff — changed rows by
// dataChanged, rows added or dropped at the end — never as a reset, so the
// rows keep their identity, their delegates and the scroll position across
// refreshes; a row's key decides whether it replays its entrance.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "models/port_entry.h"
#include "state/ports_controller.h"

namespace tavrel {

class PortsListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::PortsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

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
    };
    Q_ENUM(Role)

    explicit PortsListModel(QObject* parent = nullptr);

    PortsController* controller() const { return m_controller; }
    void setController(PortsController* controller);

    int count() const { return int(m_entries.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    PortEntryPtr entryAt(int row) const;

    // A click on a row: the selected row is deselected, any other selected.
    Q_INVOKABLE void tapRow(int row);

Q_SIGNALS:
    void controllerChanged();
    void countChanged();

private:
    void sync();

    QPointer<PortsController> m_controller;
    QMetaObject::Connection m_changedConnection;
    PortEntryList m_entries;
    PortEntryPtr m_selected;
    int m_generation = 0;
};

}  // namespace tavrel
