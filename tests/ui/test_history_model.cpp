// SPDX-License-Identifier: MIT
// The history window's list and browser over real history files: pages read
// on a worker and appended without repeats, a new query superseding one in
// flight, the spans and fixed filters, the empty states and the details.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>

#include <set>

#include "../history/history_fixture.h"
#include "fake_scanner.h"
#include "history/history_database.h"
#include "history/life_recorder.h"
#include "history_window/history_browser.h"
#include "history_window/history_list_model.h"
#include "qstring_printer.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;

namespace {

// Puts lives into a real history file through HistoryDatabase and LifeRecorder, then reads them
// back through HistoryListModel, either alone or as the lives() of a HistoryBrowser. The browser
// turns its span, typed ends, search text and fixed port or process into the model's query, and it
// reads nothing until it is active. Pages arrive later, so a test waits for the model to stop
// loading before it looks at the rows. Times are milliseconds since the epoch, counted back from
// one m_now per test.
constexpr qint64 minute = 60 * 1000;

// A history of its own per test, written by the recorder as the program
// writes it.
class HistoryModelTest : public ::testing::Test {
protected:
    // Writes one life: a batch that opens the entry and, if closedAt is given, a second that
    // closes it. Without closedAt the life stays open. Database and recorder go out of scope on
    // return, before a test starts to read.
    void record(const PortEntryPtr& entry, qint64 openedAt, std::optional<qint64> closedAt)
    {
        HistoryDatabase db(m_file.path());
        LifeRecorder recorder(db);
        recorder.write(batchAt(openedAt, {entry}, {}, {}), false);
        if (closedAt)
            recorder.write(batchAt(*closedAt, {}, {entry}, {}), false);
    }

    // Many lives of one port, one a second, oldest first, all closed.
    void recordMany(quint16 port, int count, qint64 from)
    {
        HistoryDatabase db(m_file.path());
        LifeRecorder recorder(db);
        for (int i = 0; i < count; ++i) {
            // Pids grow with the opening time, so 25 lives get 1000 to 1024 and a test can tell
            // the order by them.
            const PortEntryPtr entry = tcpEntry(port, 1000 + quint32(i)).process(QStringLiteral("many"));
            recorder.write(batchAt(from + i * 1000, {entry}, {}, {}), false);
            // Closed half a second after it opened and half a second before the next one opens, so
            // the port does not have two open lives at once.
            recorder.write(batchAt(from + i * 1000 + 500, {}, {entry}, {}), false);
        }
    }

    // This relies on query and fetchMore marking the model as loading before they return;
    // otherwise the wait would end before the page has come. With nothing asked it is true at
    // once.
    static bool waitLoaded(const HistoryListModel& model)
    {
        return waitFor([&] { return !model.loading(); });
    }

    // Reads through data(), as a view does, and keeps the row order.
    static QStringList column(const HistoryListModel& model, int role)
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.append(model.data(model.index(row), role).toString());
        return texts;
    }

    HistoryFile m_file;
    // Taken once, so that offsets within a test agree. The browser counts its spans from its own,
    // slightly later now, which the distances chosen below leave room for.
    const qint64 m_now = QDateTime::currentMSecsSinceEpoch();
};

TEST_F(HistoryModelTest, ReadsPagesInTurnWithoutRepeats)
{
    recordMany(7000, 25, m_now - 10 * minute);
    HistoryListModel model;
    // Attached before the first query, so the first load is checked as well as the appended pages.
    // Fatal mode aborts the run on a breach of the model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // With 25 lives the pages hold 10, 10 and 5, so the last one is a partial page.
    model.setPageSize(10);
    model.query(m_file.path(), {});
    ASSERT_TRUE(waitLoaded(model));
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_TRUE(model.canFetchMore());

    while (model.canFetchMore()) {
        model.fetchMore();
        // A second ask while a page is on its way reads nothing twice.
        model.fetchMore();
        ASSERT_TRUE(waitLoaded(model));
    }
    ASSERT_EQ(model.rowCount(), 25);
    // Newest first: the pids were given in opening order.
    std::set<quint32> pids;
    for (int row = 0; row < model.rowCount(); ++row) {
        const SocketLife* life = model.lifeAt(row);
        ASSERT_NE(life, nullptr);
        // Row 0 is the life opened last, with pid 1024, and row 24 is the first, with pid 1000.
        EXPECT_EQ(life->pid, 1000u + quint32(24 - row));
        pids.insert(life->pid);
    }
    EXPECT_EQ(pids.size(), 25u);
    EXPECT_EQ(model.data(model.index(0), HistoryListModel::ProcessRole).toString(), QStringLiteral("many (1024)"));
}

TEST_F(HistoryModelTest, ANewQuerySupersedesOneInFlight)
{
    // The first query would match 30 lives and the second 3, on different ports, so a page that
    // got into the wrong list shows at once.
    recordMany(7000, 30, m_now - 20 * minute);
    recordMany(8000, 3, m_now - 5 * minute);
    HistoryListModel model;
    // Every list the view is ever shown.
    std::vector<QStringList> shown;
    // The list is copied at each reset, since a wrong one that was soon replaced would not be seen
    // at the end.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] {
        shown.push_back(column(model, HistoryListModel::LocalRole));
    });
    HistoryFilter first;
    first.port = 7000;
    HistoryFilter second;
    second.port = 8000;
    model.query(m_file.path(), first);
    // No events are handled between the two calls, so the first result cannot have reached the
    // model yet.
    model.query(m_file.path(), second);
    ASSERT_TRUE(waitLoaded(model));
    // Let a late page of the first query arrive, if it would.
    QSignalSpy loaded(&model, &HistoryListModel::pageLoaded);
    loaded.wait(200);

    const QStringList expected(3, QStringLiteral("127.0.0.1:8000"));
    EXPECT_EQ(column(model, HistoryListModel::LocalRole), expected);
    // Without this check the loop below would pass over an empty record and prove nothing.
    ASSERT_FALSE(shown.empty());
    for (const QStringList& list : shown)
        EXPECT_EQ(list, expected);
}

TEST_F(HistoryModelTest, AMissingFileIsAHistoryNotBegun)
{
    HistoryBrowser browser;
    // Nothing was recorded, so the path names a file that does not exist. The model reports this
    // apart from errors, and the browser shows the text of an empty history.
    browser.setPath(m_file.path());
    browser.setActive(true);
    ASSERT_TRUE(waitLoaded(*browser.lives()));
    EXPECT_TRUE(browser.lives()->historyMissing());
    EXPECT_TRUE(browser.lives()->errorText().isEmpty());
    EXPECT_EQ(browser.emptyText(), QStringLiteral("История пуста"));
}

TEST_F(HistoryModelTest, AFileThatIsNoDatabaseIsAnErrorToShow)
{
    {
        // The enclosing block closes the file, so its bytes are written out before the model opens
        // it.
        QFile file(m_file.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    HistoryListModel model;
    model.query(m_file.path(), {});
    ASSERT_TRUE(waitLoaded(model));
    EXPECT_FALSE(model.historyMissing());
    // Just the beginning is compared, as the rest may tell the cause.
    EXPECT_TRUE(model.errorText().startsWith(QStringLiteral("Не удалось прочитать историю")));
}

// Lives by local port: 1001 ten minutes ago (open), 1002 two hours ago,
// 1003 three days ago, 1004 thirty days ago; 1002 and 1004 belong to pid 77
// started at 500, 1003 to pid 77 started at 900 (the pid reused).
class HistoryBrowserTest : public HistoryModelTest {
protected:
    void SetUp() override
    {
        record(tcpEntry(1001, 10).process(QStringLiteral("web")), m_now - 10 * minute, std::nullopt);
        // One minute long, from 120 to 119 minutes ago; the details test expects this duration.
        record(tcpEntry(1002, 77).process(QStringLiteral("db")).startTime(500), m_now - 120 * minute,
               m_now - 119 * minute);
        record(tcpEntry(1003, 77).process(QStringLiteral("cache")).startTime(900), m_now - 3 * 1440 * minute,
               m_now - 3 * 1440 * minute + minute);
        // Pid and start time match those of port 1002, so both lives count as one process although
        // four weeks lie between them.
        record(tcpEntry(1004, 77).process(QStringLiteral("db")).startTime(500), m_now - 30 * 1440 * minute,
               m_now - 30 * 1440 * minute + 5000);
        m_browser.setPath(m_file.path());
        // Activating starts the first query, so the path is set before it. The span is left at its
        // default.
        m_browser.setActive(true);
        EXPECT_TRUE(waitLoaded(*m_browser.lives()));
    }

    // Waits first, so it can be called right after a setter. The model lists the newest life
    // first, and the ports were numbered from newest to oldest, so they come out in ascending
    // order.
    QStringList ports()
    {
        // An EXPECT, because ASSERT returns without a value and cannot stand in a function that
        // returns a list.
        EXPECT_TRUE(waitLoaded(*m_browser.lives()));
        QStringList found;
        for (int row = 0; row < m_browser.lives()->rowCount(); ++row)
            found.append(QString::number(m_browser.lives()->lifeAt(row)->localPort));
        return found;
    }

    HistoryBrowser m_browser;
};

TEST_F(HistoryBrowserTest, SpansReachBackFromNowAndDefaultToADay)
{
    EXPECT_EQ(m_browser.span(), int(RecentSpan::day));
    // 1002 was opened two hours ago and falls within the day; 1003, three days old, does not.
    EXPECT_EQ(ports(), QStringList({"1001", "1002"}));
    // Each row changes the result for a reason: 1002 is outside the hour, the week takes in 1003,
    // and the 30 days of 1004 need the unlimited span.
    const std::vector<std::pair<RecentSpan, QStringList>> cases = {
        {RecentSpan::quarterHour, {"1001"}},
        {RecentSpan::hour, {"1001"}},
        {RecentSpan::week, {"1001", "1002", "1003"}},
        {RecentSpan::all, {"1001", "1002", "1003", "1004"}},
    };
    for (const auto& [span, expected] : cases) {
        m_browser.setSpan(int(span));
        EXPECT_EQ(ports(), expected) << int(span);
    }
}

TEST_F(HistoryBrowserTest, ATypedSpanQueriesOnlyWhenBothEndsAreValid)
{
    m_browser.setSpan(int(RecentSpan::all));
    // Four rows first, so that the typed start is seen to narrow the list.
    ASSERT_EQ(ports().size(), 4);
    // From four days back to one day back: only the life three days old.
    m_browser.setFromText(typedMomentText(m_now - 4 * 1440 * minute));
    EXPECT_EQ(m_browser.span(), HistoryBrowser::ownSpan);
    // With no end typed the span runs up to now, so 1001 and 1002 are still in it.
    EXPECT_EQ(ports(), QStringList({"1001", "1002", "1003"}));
    m_browser.setToText(QStringLiteral("31.02.2026 10:00"));
    EXPECT_FALSE(m_browser.toValid());
    // February has no 31st day. An empty filter means that there is nothing to ask, which differs
    // from a filter that matches everything.
    EXPECT_EQ(m_browser.filterAt(m_now), std::nullopt);
    m_browser.setToText(typedMomentText(m_now - 1440 * minute));
    EXPECT_TRUE(m_browser.toValid());
    EXPECT_EQ(ports(), QStringList({"1003"}));
    // An end before the start is wrong, and asks nothing.
    m_browser.setToText(typedMomentText(m_now - 5 * 1440 * minute));
    // The end is five days back and the start four. The end is the one marked as wrong, and the
    // start stays valid.
    EXPECT_FALSE(m_browser.toValid());
    EXPECT_TRUE(m_browser.fromValid());
    // A chip puts the typed span away.
    m_browser.setSpan(int(RecentSpan::hour));
    EXPECT_EQ(m_browser.fromText(), QString());
    EXPECT_TRUE(m_browser.toValid());
    EXPECT_EQ(ports(), QStringList({"1001"}));
}

TEST_F(HistoryBrowserTest, APortOrAProcessHeldFixedOverTheWholeHistory)
{
    QSignalSpy opened(&m_browser, &HistoryBrowser::openRequested);
    // The search text and the default day would both hide port 1003, a life of "cache" three days
    // old. showPort must therefore drop the search and widen the span.
    m_browser.setSearchText(QStringLiteral("web"));
    m_browser.showPort(1003);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(m_browser.fixedText(), QStringLiteral("Порт 1003"));
    EXPECT_EQ(m_browser.span(), int(RecentSpan::all));
    EXPECT_EQ(m_browser.searchText(), QString());
    EXPECT_EQ(ports(), QStringList({"1003"}));

    // With its start time, the one process, not the pid's later one.
    m_browser.showProcess(77, 500, QStringLiteral("db"));
    EXPECT_EQ(m_browser.fixedText(), QStringLiteral("Процесс db (77)"));
    // Port 1003 has pid 77 as well, but its process started at 900 and not at 500.
    EXPECT_EQ(ports(), QStringList({"1002", "1004"}));
    // Without it, the name tells them apart.
    m_browser.showProcess(77, std::nullopt, QStringLiteral("cache"));
    EXPECT_EQ(ports(), QStringList({"1003"}));

    m_browser.clearFixed();
    EXPECT_EQ(m_browser.fixedText(), QString());
    // Letting go of the fixed filter does not bring back the day span: four lives are listed, the
    // oldest included.
    EXPECT_EQ(ports(), QStringList({"1001", "1002", "1003", "1004"}));
}

TEST_F(HistoryBrowserTest, EmptyStatesTellAnEmptyPeriodFromAnEmptyHistory)
{
    // There are lives in this history, just none that match, so the text speaks of the period.
    m_browser.setSearchText(QStringLiteral("nothing-like-this"));
    EXPECT_EQ(ports(), QStringList());
    EXPECT_EQ(m_browser.emptyText(), QStringLiteral("За этот период ничего не записано"));

    // Opening the database creates the file without any lives. It is not missing, yet the text is
    // the one for an empty history.
    HistoryFile emptyFile;
    { HistoryDatabase made(emptyFile.path()); }
    HistoryBrowser browser;
    browser.setPath(emptyFile.path());
    browser.setSpan(int(RecentSpan::all));
    browser.setActive(true);
    ASSERT_TRUE(waitLoaded(*browser.lives()));
    EXPECT_FALSE(browser.lives()->historyMissing());
    EXPECT_EQ(browser.emptyText(), QStringLiteral("История пуста"));
}

TEST_F(HistoryBrowserTest, NothingIsReadWhileTheWindowIsClosed)
{
    // A browser of its own is needed, because the one in the fixture has been active since SetUp.
    HistoryBrowser browser;
    QSignalSpy loaded(browser.lives(), &HistoryListModel::pageLoaded);
    browser.setPath(m_file.path());
    browser.setSpan(int(RecentSpan::all));
    // The wait is meant to run out: setting the path and the span must not start a read.
    EXPECT_FALSE(loaded.wait(100));
    browser.setActive(true);
    EXPECT_TRUE(loaded.wait());
    // Four rows and not two show that the span set while inactive is used once the browser becomes
    // active.
    EXPECT_EQ(browser.lives()->rowCount(), 4);
}

TEST_F(HistoryBrowserTest, TheSelectedLifesDetailsFollowTheSelection)
{
    // Loads the list and fixes its order, so that row 1 below is the life on port 1002.
    EXPECT_EQ(ports(), QStringList({"1001", "1002"}));
    EXPECT_TRUE(m_browser.details().isEmpty());
    m_browser.setSelectedRow(1);
    const QVariantList details = m_browser.details();
    ASSERT_FALSE(details.isEmpty());
    // Collected by label, so the test does not depend on the order of the fields.
    QVariantMap byLabel;
    for (const QVariant& field : details) {
        const QVariantMap map = field.toMap();
        byLabel.insert(map.value(QStringLiteral("label")).toString(), map.value(QStringLiteral("value")));
    }
    EXPECT_EQ(byLabel.value(QStringLiteral("Процесс")).toString(), QStringLiteral("db"));
    EXPECT_EQ(byLabel.value(QStringLiteral("PID")).toString(), QStringLiteral("77"));
    EXPECT_EQ(byLabel.value(QStringLiteral("Длительность")).toString(), QStringLiteral("1 мин"));
    EXPECT_EQ(byLabel.value(QStringLiteral("Как замечено закрытие")).toString(), QStringLiteral("при сканировании"));
    // Another query lists other lives: the selection does not carry over.
    m_browser.setSpan(int(RecentSpan::all));
    // ports() waits for the new list, so the selection is checked after the reset. Port 1002 is in
    // that list too, and still the selection is dropped.
    EXPECT_EQ(ports().size(), 4);
    EXPECT_EQ(m_browser.selectedRow(), -1);
    EXPECT_TRUE(m_browser.details().isEmpty());
}

}  // namespace
