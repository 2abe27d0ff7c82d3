// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "controller_fixture.h"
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

TEST_F(PortsListModelTest, KeysFollowGenerationIndexAndPid)
{
    fixture.scan(listeners(3));
    const int generation = fixture.controller->generation();
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("%1:0:101").arg(generation), QStringLiteral("%1:1:102").arg(generation),
                                   QStringLiteral("%1:2:103").arg(generation)}));

    // Another process at index 1: only that key changes.
    PortEntryList next = rescanned(listeners(3));
    next[1] = tcpEntry(2, 555);
    fixture.scan(next);
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("%1:0:101").arg(generation), QStringLiteral("%1:1:555").arg(generation),
                                   QStringLiteral("%1:2:103").arg(generation)}));

    // A sort is a new generation: every key changes, and the rows say so.
    ModelSpies spies(model);
    fixture.controller->sortBy(SortColumn::localPort);
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("%1:0:103").arg(generation + 1),
                                   QStringLiteral("%1:1:555").arg(generation + 1),
                                   QStringLiteral("%1:2:101").arg(generation + 1)}));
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
