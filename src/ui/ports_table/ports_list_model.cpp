// SPDX-License-Identifier: MIT
#include "ports_list_model.h"

#include "port_row_logic.h"

namespace tavrel {

PortsListModel::PortsListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void PortsListModel::setController(PortsController* controller)
{
    if (m_controller == controller)
        return;
    QObject::disconnect(m_changedConnection);
    // Only a new controller resets the model; its notifications are diffs.
    beginResetModel();
    m_controller = controller;
    m_entries = controller ? controller->visibleEntries() : PortEntryList();
    m_selected = controller ? controller->selected() : nullptr;
    m_generation = controller ? controller->generation() : 0;
    endResetModel();
    if (controller)
        m_changedConnection = connect(controller, &PortsController::changed, this, &PortsListModel::sync);
    Q_EMIT controllerChanged();
    Q_EMIT countChanged();
}

int PortsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

PortEntryPtr PortsListModel::entryAt(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return nullptr;
    return m_entries.at(row);
}

QVariant PortsListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const PortEntry& entry = *m_entries.at(row);
    switch (role) {
    case Qt::DisplayRole:
    case ProtocolLabelRole:
        return entry.protocolLabel();
    case IsUdpRole:
        return entry.protocol == PortProtocol::udp;
    case LocalPortRole:
        return int(entry.localPort);
    case LocalAddressRole:
        return entry.localAddress;
    case RemoteEndpointRole:
        return entry.remoteEndpoint();
    case StateLabelRole:
        return label(entry.state);
    case StateColorRole:
        return stateColor(entry.state);
    case PidRole:
        return qint64(entry.pid);
    case ProcessNameRole:
        return entry.processName;
    case ServicesTextRole:
        return entry.services.join(QStringLiteral(", "));
    case HasServicesRole:
        return !entry.services.isEmpty();
    case IsSystemProcessRole:
        return isSystemPid(entry.pid);
    case IsSelectedRole:
        return m_selected && m_entries.at(row) == m_selected;
    case RowKeyRole:
        return rowKey(m_generation, row, entry.pid);
    case EntranceDelayRole:
        return entranceDelayMs(row);
    default:
        return {};
    }
}

QHash<int, QByteArray> PortsListModel::roleNames() const
{
    return {
        {ProtocolLabelRole, "protocolLabel"},
        {IsUdpRole, "isUdp"},
        {LocalPortRole, "localPort"},
        {LocalAddressRole, "localAddress"},
        {RemoteEndpointRole, "remoteEndpoint"},
        {StateLabelRole, "stateLabel"},
        {StateColorRole, "stateColor"},
        {PidRole, "pid"},
        {ProcessNameRole, "processName"},
        {ServicesTextRole, "servicesText"},
        {HasServicesRole, "hasServices"},
        {IsSystemProcessRole, "isSystemProcess"},
        {IsSelectedRole, "isSelected"},
        {RowKeyRole, "rowKey"},
        {EntranceDelayRole, "entranceDelay"},
    };
}

void PortsListModel::tapRow(int row)
{
    const PortEntryPtr entry = entryAt(row);
    if (!m_controller || !entry)
        return;
    if (m_controller->selected() == entry)
        m_controller->clearSelection();
    else
        m_controller->select(entry);
}

void PortsListModel::sync()
{
    if (!m_controller)
        return;
    const PortEntryList& next = m_controller->visibleEntries();
    const PortEntryPtr selected = m_controller->selected();
    const int generation = m_controller->generation();
    const int oldCount = int(m_entries.size());
    const int newCount = int(next.size());
    const int common = std::min(oldCount, newCount);

    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), newCount, oldCount - 1);
        m_entries.resize(newCount);
        endRemoveRows();
    }

    // A new generation changes every row's key, so it touches every row; a
    // move of the selection alone touches only the rows it leaves and enters.
    const bool keysChanged = generation != m_generation;
    const PortEntryPtr oldSelected = m_selected;
    m_generation = generation;
    m_selected = selected;

    enum class Change { none, selection, all };
    auto changeAt = [&](int row) {
        const PortEntryPtr& before = m_entries.at(row);
        const PortEntryPtr& after = next.at(row);
        if (keysChanged || before != after)
            return Change::all;
        const bool wasSelected = oldSelected && before == oldSelected;
        const bool isSelected = selected && after == selected;
        return wasSelected != isSelected ? Change::selection : Change::none;
    };
    int runStart = -1;
    Change runKind = Change::none;
    auto flush = [&](int end) {
        if (runKind == Change::none)
            return;
        const QList<int> roles = runKind == Change::selection ? QList<int>{IsSelectedRole} : QList<int>{};
        Q_EMIT dataChanged(index(runStart, 0), index(end - 1, 0), roles);
    };
    for (int row = 0; row < common; ++row) {
        const Change change = changeAt(row);
        m_entries[row] = next.at(row);
        if (change != runKind) {
            flush(row);
            runStart = row;
            runKind = change;
        }
    }
    flush(common);

    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), oldCount, newCount - 1);
        m_entries.append(next.mid(oldCount));
        endInsertRows();
    }
    if (newCount != oldCount)
        Q_EMIT countChanged();
}

}  // namespace tavrel
