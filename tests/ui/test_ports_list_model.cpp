// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include "controller_fixture.h"
#include "ports_table/port_row_logic.h"
#include "ports_table/ports_list_model.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

// Ports 1..count for pids 101..; listed by port ascending, the default sort.
PortEntryList listeners(int count)
{
    PortEntryList entries;
    for (int i = 0; i < count; ++i)
        entries.append(tcpEntry(quint16(i + 1), quint32(101 + i)));
    return entries;
}

class PortsListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setController(fixture.controller.get());
        tester = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QVariant role(int row, PortsListModel::Role r) const { return model.data(model.index(row), r); }
    // Waits until the rows of closed sockets have faded and gone.
    bool faded()
    {
        return waitFor([&] { return model.rowCount() == fixture.controller->visibleEntries().size(); });
    }
    QStringList keys() const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.append(role(row, PortsListModel::RowKeyRole).toString());
        return out;
    }

    ControllerFixture fixture;
    PortsListModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

QList<int> portsOf(const PortsListModel& model)
{
    QList<int> ports;
    for (int row = 0; row < model.rowCount(); ++row)
        ports.append(model.data(model.index(row), PortsListModel::LocalPortRole).toInt());
    return ports;
}

struct ModelSpies {
    explicit ModelSpies(PortsListModel& model)
        : reset(&model, &QAbstractItemModel::modelReset)
        , inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved)
        , changed(&model, &QAbstractItemModel::dataChanged)
    {
    }
    QSignalSpy reset, inserted, removed, changed;
};

}  // namespace

TEST_F(PortsListModelTest, RefreshReportsOnlyTheRowsWhoseSocketChanged)
{
    const PortEntryList first = listeners(5);
    fixture.scan(first);
    ASSERT_EQ(model.rowCount(), 5);
    const QStringList keysBefore = keys();

    // The same sockets again: every row keeps its entry and nothing is reported.
    ModelSpies unchanged(model);
    fixture.scan(rescanned(first));
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(model.entryAt(row), first.at(row));
    EXPECT_EQ(unchanged.changed.count() + unchanged.inserted.count() + unchanged.removed.count() +
                  unchanged.reset.count(),
              0);

    // One socket in a new state: that row alone, holding its new entry.
    PortEntryList next = rescanned(first);
    next[3] = EntryBuilder{*first.at(3)}.tcp(TcpState::closeWait).build();
    ModelSpies one(model);
    fixture.scan(next);
    ASSERT_EQ(one.changed.count(), 1);
    EXPECT_EQ(one.changed.at(0).at(0).value<QModelIndex>().row(), 3);
    EXPECT_EQ(one.changed.at(0).at(1).value<QModelIndex>().row(), 3);
    EXPECT_EQ(one.inserted.count() + one.removed.count() + one.reset.count(), 0);
    EXPECT_EQ(model.entryAt(3), next.at(3));
    EXPECT_EQ(model.entryAt(2), first.at(2));
    EXPECT_EQ(keys(), keysBefore);
}

TEST_F(PortsListModelTest, ShorterAndLongerListsRemoveAndInsertAtTheEnd)
{
    fixture.scan(listeners(6));
    ModelSpies spies(model);

    fixture.scan(listeners(4));
    ASSERT_TRUE(faded());
    ASSERT_EQ(spies.removed.count(), 1);
    EXPECT_EQ(spies.removed.at(0).at(1).toInt(), 4);
    EXPECT_EQ(spies.removed.at(0).at(2).toInt(), 5);
    EXPECT_EQ(model.rowCount(), 4);

    fixture.scan(listeners(9));
    ASSERT_EQ(spies.inserted.count(), 1);
    EXPECT_EQ(spies.inserted.at(0).at(1).toInt(), 4);
    EXPECT_EQ(spies.inserted.at(0).at(2).toInt(), 8);
    EXPECT_EQ(model.rowCount(), 9);
    EXPECT_EQ(spies.reset.count(), 0);
    EXPECT_EQ(role(8, PortsListModel::LocalPortRole).toInt(), 9);
}

TEST_F(PortsListModelTest, KeysFollowGenerationAndSocket)
{
    fixture.scan(listeners(3));
    const QStringList first = keys();
    ASSERT_EQ(first.size(), 3);

    // Another process at port 2: its row goes and another comes; the others keep their keys.
    PortEntryList next = rescanned(listeners(3));
    next[1] = tcpEntry(2, 555);
    ModelSpies refresh(model);
    fixture.scan(next);
    ASSERT_TRUE(faded());
    const QStringList second = keys();
    EXPECT_EQ(second.at(0), first.at(0));
    EXPECT_NE(second.at(1), first.at(1));
    EXPECT_EQ(second.at(2), first.at(2));
    EXPECT_EQ(refresh.removed.count(), 1);
    EXPECT_EQ(refresh.inserted.count(), 1);

    // A sort is a new generation: every key changes, in place, and the rows say so.
    ModelSpies spies(model);
    fixture.controller->sortBy(SortColumn::localPort);
    const QStringList sorted = keys();
    for (const QString& key : sorted)
        EXPECT_FALSE(second.contains(key)) << key.toStdString();
    ASSERT_EQ(spies.changed.count(), 1);
    EXPECT_EQ(spies.changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(spies.changed.at(0).at(1).value<QModelIndex>().row(), 2);
    EXPECT_EQ(spies.inserted.count() + spies.removed.count() + spies.reset.count(), 0);
}

TEST_F(PortsListModelTest, RowsShowTheirEntry)
{
    fixture.scan({
        tcpEntry(443, 4).process("System").services({"HTTP", "WinRM"}),
        udpEntry(53, 900).local("::", 53).v6(),
    });
    EXPECT_EQ(role(0, PortsListModel::ProtocolLabelRole).toString(), "UDPv6");
    EXPECT_TRUE(role(0, PortsListModel::IsUdpRole).toBool());
    EXPECT_EQ(role(0, PortsListModel::LocalPortRole).toInt(), 53);
    EXPECT_EQ(role(0, PortsListModel::LocalAddressRole).toString(), "::");
    EXPECT_EQ(role(0, PortsListModel::RemoteEndpointRole).toString(), "\u2014");
    EXPECT_EQ(role(0, PortsListModel::StateLabelRole).toString(), "\u2014");
    EXPECT_EQ(role(0, PortsListModel::StateColorRole).value<QColor>().rgba(), 0xFFF6AD55);
    EXPECT_FALSE(role(0, PortsListModel::HasServicesRole).toBool());
    EXPECT_FALSE(role(0, PortsListModel::IsSystemProcessRole).toBool());
    EXPECT_EQ(role(0, PortsListModel::EntranceDelayRole).toInt(), 0);

    EXPECT_EQ(role(1, PortsListModel::ProtocolLabelRole).toString(), "TCP");
    EXPECT_EQ(role(1, PortsListModel::ProcessNameRole).toString(), "System");
    EXPECT_EQ(role(1, PortsListModel::ServicesTextRole).toString(), "HTTP, WinRM");
    EXPECT_TRUE(role(1, PortsListModel::HasServicesRole).toBool());
    EXPECT_TRUE(role(1, PortsListModel::IsSystemProcessRole).toBool());
    EXPECT_EQ(role(1, PortsListModel::PidRole).toLongLong(), 4);
    EXPECT_EQ(role(1, PortsListModel::EntranceDelayRole).toInt(), 10);
}

TEST_F(PortsListModelTest, TapSelectsThenDeselectsAndMarksOnlyTheTouchedRows)
{
    fixture.scan(listeners(4));
    ModelSpies spies(model);

    model.tapRow(2);
    EXPECT_EQ(fixture.controller->selected(), fixture.controller->visibleEntries().at(2));
    EXPECT_TRUE(role(2, PortsListModel::IsSelectedRole).toBool());
    EXPECT_FALSE(role(1, PortsListModel::IsSelectedRole).toBool());
    ASSERT_EQ(spies.changed.count(), 1);
    EXPECT_EQ(spies.changed.at(0).at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(spies.changed.at(0).at(1).value<QModelIndex>().row(), 2);
    EXPECT_EQ(spies.changed.at(0).at(2).value<QList<int>>(), QList<int>{PortsListModel::IsSelectedRole});

    model.tapRow(3);  // another row moves the selection
    EXPECT_EQ(fixture.controller->selected(), fixture.controller->visibleEntries().at(3));
    EXPECT_FALSE(role(2, PortsListModel::IsSelectedRole).toBool());

    model.tapRow(3);  // the selected row again clears it
    EXPECT_EQ(fixture.controller->selected(), nullptr);
    EXPECT_FALSE(role(3, PortsListModel::IsSelectedRole).toBool());

    model.tapRow(-1);
    model.tapRow(4);
    EXPECT_EQ(fixture.controller->selected(), nullptr);
}

TEST_F(PortsListModelTest, SelectionIsByIdentityAndFollowsARefresh)
{
    const PortEntryList first = listeners(3);
    fixture.scan(first);
    // An equal but different object is not the selected row.
    fixture.controller->select(rescanned(first.at(1)));
    EXPECT_FALSE(role(1, PortsListModel::IsSelectedRole).toBool());

    fixture.controller->select(first.at(1));
    EXPECT_TRUE(role(1, PortsListModel::IsSelectedRole).toBool());
    // The selected socket in a new state: a new entry, still the selected row.
    PortEntryList next = rescanned(first);
    next[1] = EntryBuilder{*first.at(1)}.tcp(TcpState::established).build();
    fixture.scan(next);
    EXPECT_EQ(fixture.controller->selected(), next.at(1));
    EXPECT_TRUE(role(1, PortsListModel::IsSelectedRole).toBool());
}

TEST_F(PortsListModelTest, EmptyAndSwappedControllers)
{
    EXPECT_EQ(model.rowCount(), 0);
    fixture.scan(listeners(2));
    QSignalSpy count(&model, &PortsListModel::countChanged);
    fixture.scan({});
    ASSERT_TRUE(faded());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(count.count(), 1);

    ControllerFixture other;
    other.scan(listeners(7));
    model.setController(other.controller.get());
    EXPECT_EQ(model.rowCount(), 7);
    // The old controller no longer reaches the model.
    fixture.scan(listeners(1));
    EXPECT_EQ(model.rowCount(), 7);
    model.setController(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

namespace {

// One refresh seen through the model: how the rows of `before` become those
// of `after`, which the controller shows in its sort order.
struct RefreshCase {
    const char* name;
    PortEntryList before;
    PortEntryList after;
    int removals;  // rowsRemoved signals (runs)
    int insertions;
    int moves;
    // Whether every staying row keeps its model row; far too many moves go
    // and come back instead.
    bool rowsFollow = true;
};

// Where the `shown[index]` socket is in `visible`, by identity key; a key met
// more than once pairs its rows in order.
int rowOfSocket(const PortEntryList& visible, const PortEntryList& shown, qsizetype index)
{
    const QString key = rowKey(0, *shown[index]);
    int occurrence = 0;
    for (qsizetype i = 0; i < index; ++i)
        occurrence += rowKey(0, *shown[i]) == key ? 1 : 0;
    for (qsizetype row = 0; row < visible.size(); ++row) {
        if (rowKey(0, *visible[row]) == key && occurrence-- == 0)
            return int(row);
    }
    return -1;
}

PortEntryList named(const QList<int>& ports, const QList<QString>& names = {})
{
    PortEntryList entries;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        entries.append(tcpEntry(quint16(ports[i]), quint32(1000 + ports[i]))
                           .process(names.isEmpty() ? QStringLiteral("app.exe") : names[i]));
    }
    return entries;
}

class RefreshBySocket : public PortsListModelTest, public ::testing::WithParamInterface<RefreshCase> {};

}  // namespace

TEST_P(RefreshBySocket, RowsFollowTheirSockets)
{
    const RefreshCase& c = GetParam();
    fixture.controller->sortBy(SortColumn::process);
    fixture.scan(c.before);
    const PortEntryList shown = fixture.controller->visibleEntries();
    ASSERT_EQ(model.rowCount(), shown.size());
    QList<QPersistentModelIndex> rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(QPersistentModelIndex(model.index(row)));
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    ModelSpies spies(model);

    fixture.scan(c.after);

    // The model shows the controller's list, in its order, as its entries,
    // once the rows of closed sockets have faded.
    const PortEntryList visible = fixture.controller->visibleEntries();
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == visible.size(); }));
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.entryAt(row), visible.at(row)) << row;
    // Each row that was shown follows its socket, or is gone with it.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const int now = rowOfSocket(visible, shown, i);
        if (now < 0) {
            EXPECT_FALSE(rows[i].isValid()) << "row " << i << " should be gone";
        } else if (c.rowsFollow) {
            EXPECT_EQ(rows[i].row(), now) << "row " << i;
        }
    }
    EXPECT_EQ(spies.reset.count(), 0);
    EXPECT_EQ(spies.removed.count(), c.removals);
    EXPECT_EQ(spies.inserted.count(), c.insertions);
    EXPECT_EQ(moved.count(), c.moves);
}

namespace {

// 2,000 sockets whose names turn the process order around: far more moving
// than moving row by row is worth, so the rows go and come back.
RefreshCase turnedAround()
{
    QList<int> ports;
    QList<QString> up;
    QList<QString> down;
    for (int i = 0; i < 2000; ++i) {
        ports.append(10000 + i);
        up.append(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')));
        down.append(QStringLiteral("p%1").arg(1999 - i, 4, 10, QLatin1Char('0')));
    }
    return {"turnedAround", named(ports, up), named(ports, down), 1, 1, 0, false};
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshBySocket,
    ::testing::Values(
        RefreshCase{"same", named({1, 2, 3}), named({1, 2, 3}), 0, 0, 0},
        RefreshCase{"newAtTheTop", named({2, 3, 4}, {"b", "c", "d"}), named({1, 2, 3, 4}, {"a", "b", "c", "d"}), 0, 1, 0},
        RefreshCase{"goneInTheMiddle", named({1, 2, 3, 4, 5}), named({1, 2, 4, 5}), 1, 0, 0},
        RefreshCase{"comeAndGoEverywhere",
                    named({1, 2, 3, 4, 5, 6}, {"b", "c", "d", "e", "f", "g"}),
                    named({0, 2, 3, 5, 6, 7, 8}, {"a", "c", "d", "f", "g", "h", "i"}), 2, 2, 0},
        RefreshCase{"allReplaced", named({1, 2}), named({3, 4, 5}), 1, 1, 0},
        RefreshCase{"emptied", named({1, 2}), {}, 1, 0, 0},
        // A renamed process changes places in the process order: one move.
        RefreshCase{"renamedMoves", named({1, 2, 3, 4}, {"a", "b", "c", "d"}),
                    named({1, 2, 3, 4}, {"a", "z", "c", "d"}), 0, 0, 1},
        RefreshCase{"smallTurnAroundMoves", named({1, 2, 3, 4}, {"a", "b", "c", "d"}),
                    named({1, 2, 3, 4}, {"d", "c", "b", "a"}), 0, 0, 3},
        RefreshCase{"movesBesideComings", named({1, 2, 3, 4}, {"a", "b", "c", "d"}),
                    named({1, 2, 3, 5, 6}, {"d", "b", "c", "a", "e"}), 1, 2, 1},
        // The same socket twice (the system listed it twice): paired in order.
        RefreshCase{"twice", PortEntryList{tcpEntry(1, 5), tcpEntry(1, 5), tcpEntry(2, 5)},
                    PortEntryList{tcpEntry(1, 5), tcpEntry(2, 5)}, 1, 0, 0},
        turnedAround()),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

TEST_F(PortsListModelTest, ARefreshOfTheSameObjectsTouchesNoRow)
{
    const PortEntryList entries = listeners(4);
    fixture.scan(entries);
    ModelSpies spies(model);
    fixture.scan(entries);  // unchanged sockets keep their entry objects
    EXPECT_EQ(spies.changed.count() + spies.inserted.count() + spies.removed.count() + spies.reset.count(), 0);
}

namespace {

// What the rows say of the last refresh: the ports of the rows marked new,
// and of those marked closing at the moment each was removed.
struct ChangeMarks {
    explicit ChangeMarks(PortsListModel& model)
        : model(model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
                         [this](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row) {
                                 const QModelIndex index = this->model.index(row);
                                 const int port = index.data(PortsListModel::LocalPortRole).toInt();
                                 (index.data(PortsListModel::ClosingRole).toBool() ? closing : leaving).append(port);
                             }
                         });
    }

    QList<int> newPorts() const
    {
        QList<int> ports;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            if (index.data(PortsListModel::NewSinceRole).toDouble() > 0)
                ports.append(index.data(PortsListModel::LocalPortRole).toInt());
        }
        return ports;
    }

    PortsListModel& model;
    QList<int> closing;  // removed as closed sockets
    QList<int> leaving;  // removed for another reason
};

}  // namespace

TEST_F(PortsListModelTest, ARefreshMarksNewAndClosedSocketsOnly)
{
    // The first scan has nothing to be compared with.
    fixture.scan(named({1, 2, 3, 4}));
    ChangeMarks marks(model);
    EXPECT_TRUE(marks.newPorts().isEmpty());

    // 5 opens, 2 closes, 3 changes its state: only 5 and 2 are marked.
    PortEntryList next = rescanned(named({1, 3, 4, 5}));
    next[1] = EntryBuilder{*next[1]}.tcp(TcpState::established).build();
    fixture.scan(next);
    EXPECT_EQ(marks.newPorts(), QList<int>{5});
    // The closed socket's row stays, marked, for its fade; then it goes.
    EXPECT_TRUE(marks.closing.isEmpty());
    EXPECT_EQ(role(1, PortsListModel::LocalPortRole).toInt(), 2);
    EXPECT_TRUE(role(1, PortsListModel::ClosingRole).toBool());
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 4; }));
    EXPECT_EQ(marks.closing, QList<int>{2});
    EXPECT_TRUE(marks.leaving.isEmpty());
    // Nothing is left marked closing once the rows have gone.
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_FALSE(role(row, PortsListModel::ClosingRole).toBool()) << row;

    // The next refresh: 5 stays new (its tint still fades) with the time it
    // came, 6 is new as well.
    const double fiveSince = role(3, PortsListModel::NewSinceRole).toDouble();
    QTest::qWait(20);
    fixture.scan(named({1, 3, 4, 5, 6}));
    EXPECT_EQ(marks.newPorts(), (QList<int>{5, 6}));
    EXPECT_EQ(role(3, PortsListModel::NewSinceRole).toDouble(), fiveSince);
    EXPECT_GT(role(4, PortsListModel::NewSinceRole).toDouble(), fiveSince);
}

namespace {

// Every signal the model sends, by name, in order; the ports of the rows
// each rowsInserted / rowsAboutToBeRemoved / dataChanged names.
struct SignalLog {
    explicit SignalLog(PortsListModel& model)
    {
        const QMetaObject* meta = model.metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            const QByteArray name = method.name();
            if (method.methodType() != QMetaMethod::Signal || name == "destroyed" || name == "objectNameChanged")
                continue;
            spies.push_back(std::make_unique<QSignalSpy>(&model, QByteArray("2" + method.methodSignature())));
        }
        const auto portsOf = [&model](int first, int last) {
            QList<int> ports;
            for (int row = first; row <= last; ++row)
                ports.append(model.index(row).data(PortsListModel::LocalPortRole).toInt());
            return ports;
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this, portsOf](const QModelIndex&, int first, int last) { inserted += portsOf(first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
                         [this, portsOf](const QModelIndex&, int first, int last) { removed += portsOf(first, last); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, portsOf](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             (roles == QList<int>{PortsListModel::ClosingRole} ? closingMarked : otherwiseChanged) +=
                                 portsOf(from.row(), to.row());
                         });
    }

    // The names of the signals sent, as often as each was sent.
    QStringList sent() const
    {
        QStringList names;
        for (const auto& spy : spies) {
            for (qsizetype i = 0; i < spy->count(); ++i)
                names.append(QString::fromLatin1(spy->signal()));
        }
        return names;
    }

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QList<int> inserted;
    QList<int> removed;
    QList<int> closingMarked;
    QList<int> otherwiseChanged;
};

}  // namespace

// The model takes the scan's own changes: a refresh that only opens and
// closes sockets inserts exactly the rows of the new ones, marks exactly the
// rows of the closed ones, and removes those once they have faded; no other
// row hears of it.
TEST_F(PortsListModelTest, ARefreshGivesTheModelExactlyTheScansChanges)
{
    fixture.scan(named({2, 3, 4, 6, 7, 8}));
    SignalLog log(model);
    fixture.scan(rescanned(named({1, 2, 4, 5, 6, 8, 9})));
    EXPECT_EQ(log.inserted, (QList<int>{1, 5, 9}));
    EXPECT_EQ(log.closingMarked, (QList<int>{3, 7}));
    EXPECT_TRUE(log.removed.isEmpty());
    EXPECT_TRUE(log.otherwiseChanged.isEmpty());
    EXPECT_FALSE(log.sent().contains(u"rowsMoved(QModelIndex,int,int,QModelIndex,int)"));
    EXPECT_FALSE(log.sent().contains(u"modelReset()"));

    ASSERT_TRUE(faded());
    EXPECT_EQ(log.removed, (QList<int>{3, 7}));
    EXPECT_TRUE(log.otherwiseChanged.isEmpty());
    EXPECT_EQ(portsOf(model), (QList<int>{1, 2, 4, 5, 6, 8, 9}));
}

// A refresh that changes nothing sends no signal at all: the view has
// nothing to draw.
TEST_F(PortsListModelTest, AnUnchangedRefreshSendsNoSignal)
{
    fixture.scan(named({2, 3, 4}));
    fixture.scan(named({1, 2, 4}));  // one socket new (still tinted), one closed
    model.selectRow(1);
    ASSERT_TRUE(faded());
    SignalLog log(model);
    fixture.scan(rescanned(named({1, 2, 4})));
    EXPECT_EQ(log.sent(), QStringList());
}

TEST_F(PortsListModelTest, RowsThatLeaveTheFilterAreNotClosing)
{
    fixture.controller->setOnlyListening(true);
    fixture.scan(named({1, 2, 3}));
    ChangeMarks marks(model);
    // 2 is no longer listening (the same socket in another state); 3 closes.
    PortEntryList next = rescanned(named({1, 2}));
    next[1] = EntryBuilder{*next[1]}.tcp(TcpState::established).build();
    fixture.scan(next);
    EXPECT_EQ(marks.leaving, QList<int>{2});
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 1; }));
    EXPECT_EQ(marks.closing, QList<int>{3});
}

// Notifications that bring no new scan mark nothing, even when they come
// while a scan runs: the marks are always those of a scan against the one
// before it, taken once, when that scan is shown.
TEST_F(PortsListModelTest, NoMarksWithoutANewScan)
{
    fixture.scan(PortEntryList{tcpEntry(1, 101), udpEntry(2, 102)});
    fixture.controller->toggleProtocol(std::nullopt, false);
    ChangeMarks marks(model);
    ASSERT_EQ(model.rowCount(), 1);

    fixture.controller->refresh();
    // While the scan runs: an interval, a filter that brings the UDP socket
    // back, a sort, a selection. The UDP row is not new: its socket was there.
    fixture.controller->setAutoRefreshSeconds(5);
    fixture.controller->toggleProtocol(std::nullopt, true);
    fixture.controller->sortBy(SortColumn::pid);
    fixture.controller->select(fixture.controller->visibleEntries().at(0));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(marks.newPorts().isEmpty());

    // The scan ends with one socket more: that one alone is new.
    fixture.scan(PortEntryList{tcpEntry(1, 101), udpEntry(2, 102), tcpEntry(3, 103)});
    EXPECT_EQ(marks.newPorts(), QList<int>{3});

    // A search afterwards starts nothing new and keeps the tint that runs.
    fixture.controller->setQuery(QStringLiteral("10"));
    EXPECT_EQ(marks.newPorts(), QList<int>{3});
    EXPECT_TRUE(marks.closing.isEmpty());
}

TEST_F(PortsListModelTest, NavigationKeysStayInTheList)
{
    fixture.scan(listeners(30));
    const struct {
        int key;
        int current;
        int expected;
    } cases[] = {
        {Qt::Key_Down, -1, 0},  {Qt::Key_Down, 4, 5},      {Qt::Key_Down, 29, 29},   {Qt::Key_Up, -1, 29},
        {Qt::Key_Up, 5, 4},     {Qt::Key_Up, 0, 0},        {Qt::Key_PageDown, 5, 15}, {Qt::Key_PageDown, 25, 29},
        {Qt::Key_PageUp, 20, 10}, {Qt::Key_PageUp, 3, 0},  {Qt::Key_Home, 17, 0},    {Qt::Key_End, 2, 29},
        {Qt::Key_Left, 3, -1},  {Qt::Key_A, 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model.rowAfterKey(c.key, c.current, 10), c.expected) << c.key << " from " << c.current;
    fixture.scan({});
    ASSERT_TRUE(faded());
    EXPECT_EQ(model.rowAfterKey(Qt::Key_Down, -1, 10), -1);
}

TEST_F(PortsListModelTest, ClosedRowsFadeWhereTheyStoodAndTakeNoSelection)
{
    fixture.scan(named({1, 2, 3, 4, 5}));
    // 2 and 4 close while 6 opens: the closed rows stay in their places.
    fixture.scan(named({1, 3, 5, 6}));
    EXPECT_EQ(portsOf(model), (QList<int>{1, 2, 3, 4, 5, 6}));
    for (int row : {1, 3})
        EXPECT_TRUE(role(row, PortsListModel::ClosingRole).toBool()) << row;
    model.tapRow(1);
    model.selectRow(3);
    EXPECT_FALSE(fixture.controller->hasSelection());

    // Another refresh while they fade: 3 closes too, 4 comes back (a socket
    // that came back is no closing row); the fading rows keep their places.
    fixture.scan(named({1, 4, 5, 6}));
    EXPECT_EQ(portsOf(model), (QList<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(role(2, PortsListModel::ClosingRole).toBool());
    EXPECT_FALSE(role(3, PortsListModel::ClosingRole).toBool());
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 4; }));
    EXPECT_EQ(portsOf(model), (QList<int>{1, 4, 5, 6}));

    // A search is a new generation: the rows are the list's at once.
    fixture.scan(named({1, 5, 6}));
    EXPECT_EQ(model.rowCount(), 4);
    fixture.controller->setQuery(QStringLiteral("127"));
    EXPECT_EQ(portsOf(model), (QList<int>{1, 5, 6}));
}

namespace {

// The keyboard stood on port 11 of ports 1..20 (selected); then `change`
// happens; `key` moves to the row of `port`.
struct KeyCase {
    const char* name;
    std::function<void(ControllerFixture&)> change;
    bool waitForFade;
    int key;
    int port;
};

class KeysAfterTheRowWent : public PortsListModelTest, public ::testing::WithParamInterface<KeyCase> {};

PortEntryList without(const QList<int>& gone)
{
    QList<int> ports;
    for (int port = 1; port <= 20; ++port)
        if (!gone.contains(port))
            ports.append(port);
    return named(ports);
}

}  // namespace

TEST_P(KeysAfterTheRowWent, MoveFromWhereItStood)
{
    const KeyCase& c = GetParam();
    fixture.scan(without({}));
    model.selectRow(10);
    ASSERT_EQ(fixture.controller->selected()->localPort, 11);
    c.change(fixture);
    if (c.waitForFade)
        ASSERT_TRUE(waitFor([&] { return model.rowCount() == fixture.controller->visibleEntries().size(); }));
    const int row = model.rowForKey(c.key, 5);
    ASSERT_GE(row, 0);
    EXPECT_EQ(model.data(model.index(row), PortsListModel::LocalPortRole).toInt(), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysAfterTheRowWent,
    ::testing::Values(
        KeyCase{"closedDown", [](ControllerFixture& f) { f.scan(without({11})); }, true, Qt::Key_Down, 12},
        KeyCase{"closedUp", [](ControllerFixture& f) { f.scan(without({11})); }, true, Qt::Key_Up, 10},
        KeyCase{"closedEnter", [](ControllerFixture& f) { f.scan(without({11})); }, true, Qt::Key_Return, 12},
        KeyCase{"closedPageDown", [](ControllerFixture& f) { f.scan(without({11})); }, true, Qt::Key_PageDown, 16},
        KeyCase{"fadingDown", [](ControllerFixture& f) { f.scan(without({11})); }, false, Qt::Key_Down, 12},
        KeyCase{"fadingUp", [](ControllerFixture& f) { f.scan(without({11})); }, false, Qt::Key_Up, 10},
        // Rows above it close as well: still its neighbours, not row 11.
        KeyCase{"closedWithRowsAbove", [](ControllerFixture& f) { f.scan(without({3, 4, 5, 11, 12})); }, true,
                Qt::Key_Down, 13},
        KeyCase{"unselectedThenClosed",
                [](ControllerFixture& f) {
                    f.controller->clearSelection();
                    f.scan(without({11}));
                },
                true, Qt::Key_Down, 12},
        // The row that took its place goes later: the keyboard keeps the gap.
        KeyCase{"twoRefreshes",
                [](ControllerFixture& f) {
                    f.scan(without({11}));
                    f.scan(without({11, 12}));
                },
                true, Qt::Key_Down, 13},
        KeyCase{"lastRowsClosed", [](ControllerFixture& f) { f.scan(without({11, 12, 13, 14, 15, 16, 17, 18, 19, 20})); },
                true, Qt::Key_Down, 10},
        // Hidden by the process filter: the next row still shown.
        KeyCase{"filteredOut", [](ControllerFixture& f) { f.controller->setProcessFilter(1015, QStringLiteral("app.exe")); },
                false, Qt::Key_Down, 15}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });
