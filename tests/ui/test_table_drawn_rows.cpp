// SPDX-License-Identifier: MIT
// What the table draws is the list: after any sequence of changes (typing in
// the search, chips, the process filter, sort, refreshes that open and close
// sockets, the selection and its panel, scrolling), at any pace, the row
// delegates drawn in the list's viewport are exactly the visible list's rows
// there, each at its place, once the animations have settled.
//
// The sequence is random and seeded: the seed is printed with every failure,
// and TAVREL_TABLE_SEED=<n> replays it.

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <random>

#include "ports_table/port_row_logic.h"
#include "window_fixture.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

constexpr qreal rowHeight = 46;

// The machine's sockets as the fake scanner reports them: the listeners the
// reports were about (127.0.0.1:20000–20029 and :20443) and a few UDP ones.
class World {
public:
    explicit World(std::mt19937& random)
        : m_random(random)
    {
        for (int port = 20000; port < 20030; ++port)
            m_sockets.append(listener(port));
        m_sockets.append(listener(20443));
        for (int port = 5353; port < 5356; ++port)
            m_sockets.append(udpEntry(quint16(port), quint32(4100 + port % 3)).process(QStringLiteral("avahi")));
    }

    const PortEntryList& sockets() const { return m_sockets; }

    // A refresh: some sockets close, some open, the rest are reported again
    // (new objects for the same sockets, as a real scan gives).
    void change()
    {
        const int closes = pick(0, 3);
        for (int i = 0; i < closes && m_sockets.size() > 1; ++i)
            m_sockets.removeAt(pick(0, int(m_sockets.size()) - 1));
        const int opens = pick(0, 3);
        for (int i = 0; i < opens; ++i) {
            const int port = pick(20030, 20120);
            m_sockets.insert(pick(0, int(m_sockets.size())),
                             pick(0, 3) == 0 ? udpEntry(quint16(port), quint32(4000 + port % 7)).build()
                                             : listener(port));
        }
        if (pick(0, 1) == 0)
            m_sockets = rescanned(m_sockets);
    }

private:
    static PortEntryPtr listener(int port)
    {
        const quint32 pid = quint32(4000 + port % 7);
        return tcpEntry(quint16(port), pid).process(pid % 2 ? QStringLiteral("python3") : QStringLiteral("node"));
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    std::mt19937& m_random;
    PortEntryList m_sockets;
};

class DrawnRows : public WindowTest {
protected:
    QQuickItem* list() const { return item(QStringLiteral("portsList")); }

    // How much of a slot is drawn: its own opacity and that of its content
    // (the entrance), with every ancestor's; 0 when it or an ancestor is hidden.
    qreal drawnOpacity(QQuickItem* slot) const
    {
        QQuickItem* content = item(QStringLiteral("rowEntrance"), slot);
        if (!content || !content->isVisible())
            return 0;
        qreal opacity = 1;
        for (QQuickItem* i = content; i; i = i->parentItem())
            opacity *= i->opacity();
        return opacity;
    }

    // Empty when the drawn rows are the list's rows in view; else what differs.
    QString mismatch() const
    {
        const PortEntryList entries = fixture.controller->visibleEntries();
        const int generation = fixture.controller->generation();
        QQuickItem* view = list();
        const qreal top = view->property("contentY").toReal();
        const qreal bottom = top + view->height();

        struct Drawn {
            int index;
            qreal y;
            QString key;
            qreal opacity;
        };
        QList<Drawn> drawn;
        for (QQuickItem* slot : items(QStringLiteral("rowSlot"), view)) {
            const qreal opacity = view->isVisible() ? drawnOpacity(slot) : 0;
            const bool inView = slot->y() < bottom - 0.5 && slot->y() + slot->height() > top + 0.5;
            if (opacity > 0.001 && inView)
                drawn.append({slot->property("index").toInt(), slot->y(), slot->property("rowKey").toString(), opacity});
        }

        QStringList problems;
        if (entries.isEmpty()) {
            if (!drawn.isEmpty())
                problems << QStringLiteral("%1 rows drawn over an empty list").arg(drawn.size());
            return problems.join(u"; ");
        }
        if (drawn.isEmpty())
            return QStringLiteral("no row drawn, %1 in the list").arg(entries.size());

        // Rows lie one after the other: row i at origin + i * rowHeight.
        std::sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.y < b.y; });
        const qreal origin = drawn.first().y - drawn.first().index * rowHeight;
        QSet<int> seen;
        for (const Drawn& row : drawn) {
            const QString where = QStringLiteral("row %1 at y %2 (%3)").arg(row.index).arg(row.y).arg(row.key);
            if (row.opacity < 0.999)
                problems << where + QStringLiteral(" half drawn (%1)").arg(row.opacity);
            if (row.index < 0 || row.index >= entries.size()) {
                problems << where + QStringLiteral(" is no row of the %1").arg(entries.size());
                continue;
            }
            if (seen.contains(row.index))
                problems << where + QStringLiteral(" drawn twice");
            seen.insert(row.index);
            if (row.key != rowKey(generation, *entries.at(row.index)))
                problems << where + QStringLiteral(" shows another socket than ") + rowKey(generation, *entries.at(row.index));
            if (std::abs(row.y - (origin + row.index * rowHeight)) > 0.5)
                problems << where + QStringLiteral(" out of place (expected y %1)").arg(origin + row.index * rowHeight);
        }
        for (int index = 0; index < entries.size(); ++index) {
            const qreal y = origin + index * rowHeight;
            if (y < bottom - 0.5 && y + rowHeight > top + 0.5 && !seen.contains(index))
                problems << QStringLiteral("row %1 (%2) in view but not drawn").arg(index).arg(rowKey(generation, *entries.at(index)));
        }
        return problems.join(u"; ");
    }
};

quint32 seedFromEnvironment()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("TAVREL_TABLE_SEED").toUInt(&given);
    return given ? seed : QRandomGenerator::global()->generate();
}

}  // namespace

TEST_F(DrawnRows, DrawnRowsAreTheListAfterEveryBurstOfChanges)
{
    const quint32 seed = seedFromEnvironment();
    SCOPED_TRACE(QStringLiteral("TAVREL_TABLE_SEED=%1").arg(seed).toStdString());
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

    window->resize(1200, 760);
    World world(random);
    fixture.scan(world.sockets());

    // The texts typed in the search, one key at a time.
    const QStringList targets{QStringLiteral("20443"), QStringLiteral("2001"), QStringLiteral("python"),
                              QStringLiteral("200"), QStringLiteral("udp")};
    QString target = targets.first();
    QString query;

    // The pace between changes: machine speed (none, or one frame) up to a
    // person's typing.
    const int gaps[] = {0, 0, 16, 120, 600};

    int changes = 0;
    int burst = 0;
    while (changes < 240) {
        ++burst;
        QStringList done;
        const int size = pick(1, 5);
        for (int step = 0; step < size; ++step, ++changes) {
            const PortEntryList shown = fixture.controller->visibleEntries();
            switch (pick(0, 11)) {
            case 0: case 1: case 2: case 3:  // a key in the search
                if (query.size() < target.size() && target.startsWith(query)) {
                    query += target.at(query.size());
                } else if (pick(0, 2) == 0) {
                    query.clear();
                    target = targets.at(pick(0, int(targets.size()) - 1));
                } else {
                    query.chop(1);
                }
                fixture.controller->setQuery(query);
                done << QStringLiteral("query '%1'").arg(query);
                break;
            case 4:  // a protocol chip
                if (pick(0, 1) == 0)
                    fixture.controller->toggleProtocol(!fixture.controller->showTcp(), std::nullopt);
                else
                    fixture.controller->toggleProtocol(std::nullopt, !fixture.controller->showUdp());
                done << QStringLiteral("tcp %1 udp %2").arg(fixture.controller->showTcp()).arg(fixture.controller->showUdp());
                break;
            case 5:  // only this process, or all again
                if (!fixture.controller->hasProcessFilter() && !shown.isEmpty()) {
                    const PortEntryPtr entry = shown.at(pick(0, int(shown.size()) - 1));
                    fixture.controller->setProcessFilter(entry->pid, entry->processName);
                    done << QStringLiteral("process %1").arg(entry->pid);
                } else {
                    fixture.controller->clearProcessFilter();
                    done << QStringLiteral("all processes");
                }
                break;
            case 6:  // a column's sort
                fixture.controller->sortBy(SortColumn(pick(0, 6)));
                done << QStringLiteral("sort %1").arg(fixture.controller->sortColumnIndex());
                break;
            case 7: case 8:  // a refresh
                world.change();
                fixture.scan(world.sockets());
                done << QStringLiteral("refresh %1").arg(world.sockets().size());
                break;
            case 9:  // the selection opens, moves or closes the panel
                if (!shown.isEmpty() && pick(0, 2) > 0) {
                    fixture.controller->select(shown.at(pick(0, int(shown.size()) - 1)));
                    done << QStringLiteral("select");
                } else {
                    fixture.controller->clearSelection();
                    done << QStringLiteral("unselect");
                }
                break;
            default: {  // scrolling
                QQuickItem* view = list();
                const qreal originY = view->property("originY").toReal();
                const qreal room = view->property("contentHeight").toReal() - view->height();
                if (room > 0)
                    view->setProperty("contentY", originY + room * pick(0, 100) / 100.0);
                done << QStringLiteral("scroll");
                break;
            }
            }
            if (const int gap = gaps[pick(0, 4)]; gap > 0)
                QTest::qWait(gap);
        }
        // Settled: every entrance and fade over, so what is drawn is final.
        QString problem;
        const bool equal = QTest::qWaitFor([&] { return (problem = mismatch()).isEmpty(); }, 5000);
        ASSERT_TRUE(equal) << "after burst " << burst << " (" << done.join(u", ").toStdString() << "): "
                           << problem.toStdString();
    }
}
