// SPDX-License-Identifier: MIT
#include "ports_list_model.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

#include "closing_rows.h"
#include "row_diff.h"
#include "port_row_logic.h"
#include "query/traffic_text.h"

namespace tavrel {

namespace {

// Calls `report(first, last)` for each run of consecutive rows for which
// `touched(row)` holds.
template <typename Touched, typename Report>
void forEachRun(qsizetype rows, Touched touched, Report report)
{
    // Touched rows 1, 2 and 5 of 6 give report(1, 2) and report(5, 5). The first row of a run is
    // tested twice, so `touched` must give the same answer each time.
    qsizetype row = 0;
    while (row < rows) {
        if (!touched(row)) {
            ++row;
            continue;
        }
        const qsizetype first = row;
        while (row < rows && touched(row))
            ++row;
        report(int(first), int(row - 1));
    }
}

}  // namespace

PortsListModel::PortsListModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_steps(*this)
{
    // One timer serves all the fading rows: it is set for the earliest end, and scheduleFade sets
    // it again for those that remain.
    m_fadeTimer.setSingleShot(true);
    connect(&m_fadeTimer, &QTimer::timeout, this, &PortsListModel::dropFadedRows);
}

PortsListModel::~PortsListModel() = default;

void PortsListModel::setController(PortsController* controller)
{
    if (m_controller == controller)
        return;
    QObject::disconnect(m_changedConnection);
    // Only a new controller resets the model; its notifications are diffs.
    beginResetModel();
    m_controller = controller;
    m_entries = controller ? controller->visibleEntries() : PortEntryList();
    m_shownList = controller ? controller->visibleListId() : -1;
    // The map is keyed by raw entry pointers, so it must not outlive the rows that hold those
    // entries.
    m_closingUntil.clear();
    m_fadeTimer.stop();
    m_keyboard = {};
    m_selected = controller ? controller->selected() : nullptr;
    m_generation = controller ? controller->generation() : 0;
    endResetModel();
    if (controller)
        m_changedConnection = connect(controller, &PortsController::changed, this, &PortsListModel::sync);
    Q_EMIT controllerChanged();
    Q_EMIT countChanged();
    // m_selected already holds this entry, so no dataChanged follows; the call finds the row's
    // number and puts the keyboard there if the entry is listed.
    updateSelection(m_selected);
}

int PortsListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // While m_steps announces a change step by step, views may ask for the count between two
    // signals. It has to fit the steps told so far, and m_entries still holds the list before.
    if (m_steps.running())
        return m_steps.rowCount();
    return int(m_entries.size());
}

const PortEntry* PortsListModel::rowEntry(int row) const
{
    return m_steps.running() ? m_steps.rowAt(row) : m_entries.at(row).get();
}

// Null also while the steps run, when a row number need not fit m_entries. A tap, selection or
// keyboard call that arrives then does nothing.
PortEntryPtr PortsListModel::entryAt(int row) const
{
    if (m_steps.running() || row < 0 || row >= m_entries.size())
        return nullptr;
    return m_entries.at(row);
}

QVariant PortsListModel::data(const QModelIndex& index, int role) const
{
    // rowEntry takes the row unchecked, so an index that is out of range or of another model has
    // to end here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const PortEntry* entryPointer = rowEntry(row);
    const PortEntry& entry = *entryPointer;
    switch (role) {
    case Qt::DisplayRole:
    case ProtocolLabelRole:
        return entry.protocolLabel();
    case IsUdpRole:
        return entry.protocol == PortProtocol::udp;
    case LocalPortRole:
        return int(entry.localPort);
    case LocalAddressRole:
        return localAddressCellText(entry);
    case RemoteEndpointRole:
        return remoteEndpointCellText(entry);
    case StateLabelRole:
        return label(entry.state);
    case StateColorRole:
        return stateColor(entry.state);
    case PidRole:
        return qint64(entry.pid);
    case ProcessNameRole:
        return processCellText(entry);
    case ServicesTextRole:
        return servicesCellText(entry);
    case HasServicesRole:
        return !entry.services.isEmpty();
    case IsSystemProcessRole:
        return isSystemPid(entry.pid);
    case IsSelectedRole:
        // Compares objects, not sockets: a row counts as selected only if it holds the very entry
        // that m_selected does.
        return m_selected && entryPointer == m_selected.get();
    case RowKeyRole:
        return rowKey(m_generation, entry);
    case EntranceDelayRole:
        return entranceDelayMs(row);
    case NewSinceRole:
        // Milliseconds since the epoch do not fit an int, but a double, the number type of QML,
        // holds them exactly.
        return double(newSince(entry));
    case ClosingRole:
        return m_closingUntil.contains(entryPointer);
    case ReceivedTextRole:
        return trafficCellText(entry.traffic, TrafficFigure::received);
    case SentTextRole:
        return trafficCellText(entry.traffic, TrafficFigure::sent);
    case RateTextRole:
        return trafficCellText(entry.traffic, TrafficFigure::rate);
    case IsBusyRole:
        return entry.traffic.rate.value_or(0.0) > 0;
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
        {NewSinceRole, "newSince"},
        {ClosingRole, "closing"},
        {ReceivedTextRole, "receivedText"},
        {SentTextRole, "sentText"},
        {RateTextRole, "rateText"},
        {IsBusyRole, "isBusy"},
    };
}

// A tap toggles: on the selected row it clears the selection. Only the controller is told;
// m_selected follows in sync. A fading row does not react.
void PortsListModel::tapRow(int row)
{
    const PortEntryPtr entry = entryAt(row);
    if (!m_controller || !entry || m_closingUntil.contains(entry.get()))
        return;
    if (m_controller->selected() == entry)
        m_controller->clearSelection();
    else
        m_controller->select(entry);
}

// Unlike tapRow, this leaves a selected row selected, so a repeated call does not toggle it.
void PortsListModel::selectRow(int row)
{
    const PortEntryPtr entry = entryAt(row);
    if (m_controller && entry && !m_closingUntil.contains(entry.get()) && m_controller->selected() != entry)
        m_controller->select(entry);
}

void PortsListModel::setKeyboardRow(int row)
{
    if (const PortEntryPtr entry = entryAt(row))
        setKeyboardPlace({entry, false});
}

// For a gap rowOfPlace would give the row after it, which the keyboard is not on, hence -1.
int PortsListModel::keyboardRow() const
{
    return m_keyboard.gap ? -1 : int(rowOfPlace(m_keyboard, m_entries));
}

void PortsListModel::setKeyboardPlace(KeyboardPlace place)
{
    const int before = keyboardRow();
    m_keyboard = std::move(place);
    if (keyboardRow() != before)
        Q_EMIT keyboardRowChanged();
}

int PortsListModel::rowForKey(int key, int pageRows) const
{
    // A listed selection comes before the remembered place; without one, the keys go on from that
    // place, gap included.
    const KeyboardPlace from = m_selectedRow >= 0 ? KeyboardPlace{m_entries.at(m_selectedRow), false} : m_keyboard;
    return rowAfterKeyFrom(from, m_entries, key, pageRows,
                           [this](int row) { return m_closingUntil.contains(m_entries.at(row).get()); });
}

void PortsListModel::takeNewMarks()
{
    // Outdated marks go first, so the map does not grow with every scan. A key that is added again
    // while still marked starts its time anew.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_newSince.removeIf([now](const auto& item) { return now - item.value() >= newTintMs; });
    for (const SocketKey& key : m_controller->lastChanges().addedKeys)
        m_newSince.insert(key, now);
}

qint64 PortsListModel::newSince(const PortEntry& entry) const
{
    // Spares building a socket key for every row when nothing is marked.
    if (m_newSince.isEmpty())
        return 0;
    // Marks are purged only when a scan arrives, so the age is checked again here. 0 stands for
    // both no mark and an expired one.
    const qint64 since = m_newSince.value(socketKey(entry), 0);
    return since > 0 && QDateTime::currentMSecsSinceEpoch() - since < newTintMs ? since : 0;
}

// For a caller that keeps its own current row: the selection, the remembered place and the fading
// rows play no part. A current row past the end counts as the last, so 12 among 10 rows starts
// from 9.
int PortsListModel::rowAfterKey(int key, int current, int pageRows) const
{
    const int rows = rowCount();
    if (rows == 0)
        return -1;
    // rowAfterKeyFrom would answer Enter with the place's own row, which is no movement.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return -1;
    const KeyboardPlace from = current >= 0 ? KeyboardPlace{m_entries.at(std::min(current, rows - 1)), false}
                                            : KeyboardPlace{};
    return rowAfterKeyFrom(from, m_entries, key, pageRows, [](int) { return false; });
}

// Takes one of three ways: a new generation rewrites the rows in place, a new list within it is
// followed as a diff, and otherwise only the keyboard and the selection are brought up to date.
// The selection comes last because a listed one moves the keyboard to its row, over the place just
// carried.
void PortsListModel::sync()
{
    if (!m_controller)
        return;
    const PortEntryList next = m_controller->visibleEntries();
    // carryKeyboardPlace needs the order before the change to find what stood below a row that has
    // gone.
    const PortEntryList before = m_entries;
    const int listId = m_controller->visibleListId();
    if (m_controller->generation() != m_generation) {
        // Set before the rewrite, because data() builds the row keys from it as soon as the views
        // hear of the new rows.
        m_generation = m_controller->generation();
        m_shownList = listId;
        // The rows are rewritten in place: a closing row would show another socket.
        m_closingUntil.clear();
        m_fadeTimer.stop();
        rewriteInPlace(next);
    } else if (listId != m_shownList) {
        // Within a generation the list changes only with a stored scan, and
        // the model hears of each: the controller's changes lead from the
        // rows' list to this one.
        const VisibleChanges* changes = m_controller->visibleChangesFrom(m_shownList);
        m_shownList = listId;
        Q_ASSERT(changes);
        // Where Q_ASSERT is compiled out, missing changes lead to a rewrite, which needs no
        // pairing of rows.
        if (changes) {
            followScan(next, *changes);
        } else {
            m_closingUntil.clear();
            rewriteInPlace(next);
        }
    }
    setKeyboardPlace(carryKeyboardPlace(m_keyboard, before, m_entries));
    updateSelection(m_controller->selected());
}

// Translates the controller's changes, which count the rows of its own lists, into changes of the
// model's rows, which include fading ones. The order is to pair the staying rows, revive returning
// sockets, mark the newly closed, then merge and apply.
void PortsListModel::followScan(const PortEntryList& next, const VisibleChanges& changes)
{
    takeNewMarks();
    // The rows are the list before, in order, with the closing rows among it.
    const std::size_t rows = std::size_t(m_entries.size());
    std::vector<char> closing(rows, 0);
    std::vector<qint32> rowOfShown;
    rowOfShown.reserve(rows);
    // With rows A, x, B and x fading, rowOfShown becomes 0, 2: the controller's row 1 is B, the
    // model's row 2.
    for (std::size_t row = 0; row < rows; ++row) {
        if (m_closingUntil.contains(m_entries.at(qsizetype(row)).get()))
            closing[row] = 1;
        else
            rowOfShown.push_back(qint32(row));
    }
    std::vector<qint32> nextRowOf(rows, -1);
    for (std::size_t row = 0; row < changes.previousRow.size(); ++row) {
        if (const qint32 was = changes.previousRow[row]; was >= 0)
            nextRowOf[std::size_t(rowOfShown[std::size_t(was)])] = qint32(row);
    }
    // Must come before the newly closed rows are marked: reviveReturning takes every row flagged
    // in `closing` for one that was already fading.
    if (!m_closingUntil.isEmpty())
        reviveReturning(next, changes, nextRowOf, closing);
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + closeFadeMs;
    for (const qint32 shownRow : changes.closedRows) {
        const std::size_t row = std::size_t(rowOfShown[std::size_t(shownRow)]);
        closing[row] = 1;
        // The pointer stays valid as a key because the merge keeps the entry among the rows. It
        // goes in before applyRows, so a view that reads ClosingRole during the steps already gets
        // true.
        m_closingUntil.insert(m_entries.at(qsizetype(row)).get(), until);
    }

    const RefreshRows refreshed = withClosingRows(m_entries, nextRowOf, closing, next);
    // applyRows gets a copy, since nextOf is needed again below to find where the closed rows
    // went.
    const RowMatch match = matchRows(refreshed.previousOf, qsizetype(rows));
    applyRows(refreshed.rows, match);
    // The rows that have just begun to fade say so.
    if (!changes.closedRows.empty()) {
        std::vector<char> nowClosing(std::size_t(m_entries.size()), 0);
        for (const qint32 shownRow : changes.closedRows)
            nowClosing[std::size_t(match.nextOf[std::size_t(rowOfShown[std::size_t(shownRow)])])] = 1;
        forEachRun(
            m_entries.size(), [&](qsizetype row) { return nowClosing[std::size_t(row)] != 0; },
            [this](int first, int last) { Q_EMIT dataChanged(index(first), index(last), {ClosingRole}); });
    }
    scheduleFade();
}

// Gives a fading row back to its socket when that returns before the fade is over, so that no
// second row appears beside it. The pairing, the flag and the map entry change together; otherwise
// a staying row would still be dropped when its time is up.
void PortsListModel::reviveReturning(const PortEntryList& next, const VisibleChanges& changes,
                                     std::vector<qint32>& nextRowOf, std::vector<char>& closing)
{
    // Only the few fading rows are looked up by socket, and only for the
    // rows the scan did not pair with a shown one.
    const QSet<SocketKey>& added = m_controller->lastChanges().addedKeys;
    QMultiHash<SocketKey, qint32> fading;
    // QMultiHash finds the value inserted last first, so the rows go in from the bottom: of fading
    // rows 2 and 6 of one socket, 2 is found first.
    for (qsizetype row = m_entries.size() - 1; row >= 0; --row) {
        if (closing[std::size_t(row)]) {
            SocketKey key = socketKey(*m_entries.at(row));
            if (added.contains(key))
                fading.insert(std::move(key), qint32(row));
        }
    }
    for (std::size_t row = 0; row < changes.previousRow.size() && !fading.isEmpty(); ++row) {
        if (changes.previousRow[row] >= 0)
            continue;
        // The first of the fading rows of that socket (a key listed twice pairs in order).
        const auto found = fading.find(socketKey(*next.at(qsizetype(row))));
        if (found == fading.end())
            continue;
        const std::size_t revived = std::size_t(found.value());
        fading.erase(found);
        nextRowOf[revived] = qint32(row);
        closing[revived] = 0;
        m_closingUntil.remove(m_entries.at(qsizetype(revived)).get());
    }
}

void PortsListModel::scheduleFade()
{
    if (m_closingUntil.isEmpty()) {
        m_fadeTimer.stop();
        return;
    }
    qint64 next = std::numeric_limits<qint64>::max();
    for (auto it = m_closingUntil.cbegin(); it != m_closingUntil.cend(); ++it)
        next = std::min(next, it.value());
    // An end already past gives 0, and the timer fires on the next pass of the event loop. The
    // upper bound keeps a system clock that was set back from stretching the wait.
    m_fadeTimer.start(int(std::clamp<qint64>(next - QDateTime::currentMSecsSinceEpoch(), 0, closeFadeMs)));
}

// Builds the list without the rows whose time is up and has applyRows announce the difference.
// When none is due yet, the rows stay as they are and the timer is set again.
void PortsListModel::dropFadedRows()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    PortEntryList rows;
    rows.reserve(m_entries.size());
    std::vector<qint32> previousOf;
    previousOf.reserve(std::size_t(m_entries.size()));
    std::vector<const PortEntry*> faded;
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        const PortEntryPtr& entry = m_entries.at(row);
        const auto closing = m_closingUntil.constFind(entry.get());
        if (closing != m_closingUntil.cend() && closing.value() <= now) {
            faded.push_back(entry.get());
            continue;
        }
        rows.append(entry);
        // Of rows 0 to 3 with row 1 faded, this leaves 0, 2, 3.
        previousOf.push_back(qint32(row));
    }
    const PortEntryList before = m_entries;
    // Still closing while the views hear of their removal.
    applyRows(rows, matchRows(std::move(previousOf), before.size()));
    // `before` still holds these entries, so none of the addresses can have passed to another
    // object by now.
    for (const PortEntry* entry : faded)
        m_closingUntil.remove(entry);
    scheduleFade();
    setKeyboardPlace(carryKeyboardPlace(m_keyboard, before, m_entries));
    // The selection itself stays; its row number may have moved up with the removals.
    updateSelection(m_selected);
}

// Shrinks first, rewrites the common rows, then grows, so that the count fits each signal. From 5
// rows to 3 it removes 3 to 4 and reports 0 to 2 as changed; from 3 to 5 it reports 0 to 2 and
// inserts 3 to 4.
void PortsListModel::rewriteInPlace(const PortEntryList& next)
{
    const qsizetype oldCount = m_entries.size();
    const qsizetype newCount = next.size();
    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), int(newCount), int(oldCount - 1));
        m_entries.resize(newCount);
        endRemoveRows();
    }
    // The rows in place take the new objects before the views hear of them.
    m_entries = newCount > oldCount ? next.first(oldCount) : next;
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size() - 1)));
    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), int(oldCount), int(newCount - 1));
        m_entries = next;
        endInsertRows();
    }
    if (newCount != oldCount)
        Q_EMIT countChanged();
}

void PortsListModel::applyRows(const PortEntryList& next, RowMatch match)
{
    // Both lists stay alive until the end: the rows point into them meanwhile.
    const PortEntryList previous = m_entries;
    // The match is moved in and handed back for the pass below. m_entries takes the new list only
    // once the steps are over, as rowCount and rowEntry answer from m_steps until then.
    match = m_steps.apply(previous, next, std::move(match));
    m_entries = next;

    // Rows of the same socket whose entry is a new object show its content.
    forEachRun(
        next.size(),
        [&](qsizetype row) {
            const qint32 before = match.previousOf[std::size_t(row)];
            // -1 is an inserted row, which the views read anyway.
            return before >= 0 && previous[before] != next[row];
        },
        [this](int first, int last) { Q_EMIT dataChanged(index(first), index(last)); });

    if (previous.size() != next.size())
        Q_EMIT countChanged();
}

void PortsListModel::updateSelection(const PortEntryPtr& selected)
{
    // Only an address to compare with: the assignment below may release the object, so it is never
    // dereferenced.
    const PortEntry* before = m_selected.get();
    m_selected = selected;
    int selectedRow = -1;
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        // at(): a non-const [] would detach the list from the controller's,
        // and the next notification would take it for a new one.
        const PortEntry* entry = m_entries.at(row).get();
        if (entry == before || entry == selected.get()) {
            if (entry == selected.get())
                selectedRow = int(row);
            // Reaches both the row that loses the selection and the one that gains it. With the
            // same entry as before, the loop only looks for its row.
            if (before != selected.get())
                Q_EMIT dataChanged(index(int(row)), index(int(row)), {IsSelectedRole});
        }
    }
    // When the selection is cleared or not listed, the keyboard keeps its place and the keys go on
    // from there.
    if (selectedRow >= 0)
        setKeyboardPlace({m_entries.at(selectedRow), false});
    // Rows that come or go above can move the selected row without a change of selection, so the
    // number is compared by itself.
    if (selectedRow != m_selectedRow) {
        m_selectedRow = selectedRow;
        Q_EMIT selectedRowChanged();
    }
}

}  // namespace tavrel
