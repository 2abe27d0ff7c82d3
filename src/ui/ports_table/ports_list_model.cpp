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
    // Raw pointers keep the comparison free of reference counting: at 40,000
    // rows a refresh runs this loop on the event loop.
    const bool keysChanged = generation != m_generation;
    const PortEntry* oldSelected = m_selected.get();
    const PortEntry* newSelected = selected.get();
    enum class Change { none, selection, all };
    struct Run {
        int first;
        int last;
        Change kind;
    };
    QList<Run> runs;
    for (int row = 0; row < common; ++row) {
        const PortEntry* before = m_entries.at(row).get();
        const PortEntry* after = next.at(row).get();
        Change change = Change::none;
        if (keysChanged || before != after)
            change = Change::all;
        else if ((oldSelected && before == oldSelected) != (newSelected && after == newSelected))
            change = Change::selection;
        if (change == Change::none)
            continue;
        if (!runs.isEmpty() && runs.last().last == row - 1 && runs.last().kind == change)
            runs.last().last = row;
        else
            runs.append({row, row, change});
    }

    // The rows in place take the new objects before the views hear of them.
    // Without growth the list is shared whole, with no per-row work.
    m_entries = newCount > oldCount ? next.first(oldCount) : next;
    m_generation = generation;
    m_selected = selected;
    for (const Run& run : runs) {
        const QList<int> roles = run.kind == Change::selection ? QList<int>{IsSelectedRole} : QList<int>{};
        Q_EMIT dataChanged(index(run.first, 0), index(run.last, 0), roles);
    }

    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), oldCount, newCount - 1);
        m_entries = next;
        endInsertRows();
    }
    if (newCount != oldCount)
        Q_EMIT countChanged();
}

}  // namespace tavrel
