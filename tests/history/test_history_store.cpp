// SPDX-License-Identifier: MIT
// The history's file and its write side: the schema and its versions, the
// file's mode, one batch a transaction, lives by socket identity, the close
// of lives a previous run left open, and retention.
#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

#include "fake_scanner.h"
#include "history/history_database.h"
#include "history/history_query.h"
#include "history/life_recorder.h"
#include "history/sqlite_statement.h"
#include "history_fixture.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;

namespace {

void rawExecute(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::vector<SocketLife> allLives(HistoryDatabase& db, HistoryFilter filter = {})
{
    return queryHistory(db, filter, 1000).lives;
}

}  // namespace

TEST(HistorySchema, ANewFileIsTheOwnersOnlyInWalModeAtTheCurrentVersion)
{
    HistoryFile file;
#ifdef Q_OS_UNIX
    const mode_t before = ::umask(0);  // the most permissive umask: the mode must not follow it
#endif
    {
        HistoryDatabase db(file.path());
        EXPECT_FALSE(db.isReadOnly());
        EXPECT_EQ(db.versionFound(), 0);
    }
#ifdef Q_OS_UNIX
    ::umask(before);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file.path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif  // Windows: the user's own data folder keeps it theirs
    EXPECT_EQ(single(file.path(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(single(file.path(), "PRAGMA user_version"), std::to_string(HistoryDatabase::schemaVersion));
}

TEST(HistorySchema, AnOlderFileIsBroughtUpAndKeepsWhatItHolds)
{
    HistoryFile file;
    // Version 0: a database file without the history's tables, with
    // something of its own that the upgrade must leave alone.
    rawExecute(file.path(), "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept');");
    {
        HistoryDatabase db(file.path());
        EXPECT_EQ(db.versionFound(), 0);
        LifeRecorder recorder(db);
        recorder.write(batchAt(1000, {tcpEntry(80)}, {}, {}), false);
    }
    EXPECT_EQ(single(file.path(), "PRAGMA user_version"), std::to_string(HistoryDatabase::schemaVersion));
    EXPECT_EQ(single(file.path(), "SELECT text FROM notes"), "kept");
    EXPECT_EQ(single(file.path(), "SELECT local_port FROM lives"), "80");
    // Opened again: nothing to migrate, nothing lost.
    HistoryDatabase again(file.path());
    EXPECT_EQ(again.versionFound(), HistoryDatabase::schemaVersion);
    EXPECT_EQ(allLives(again).size(), 1u);
}

TEST(HistorySchema, AFileOfANewerProgramIsOpenedReadOnlyWithANotice)
{
    HistoryFile file;
    {
        HistoryDatabase db(file.path());
        LifeRecorder(db).write(batchAt(1000, {tcpEntry(8080)}, {}, {}), false);
    }
    rawExecute(file.path(), ("PRAGMA user_version = " + std::to_string(HistoryDatabase::schemaVersion + 1)).c_str());

    HistoryDatabase db(file.path());
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_EQ(db.notice(), QStringLiteral("История записана более новой версией программы и открыта только для чтения"));
    // Readable still, and never written.
    ASSERT_EQ(allLives(db).size(), 1u);
    EXPECT_THROW(LifeRecorder(db).write(batchAt(2000, {tcpEntry(81)}, {}, {}), false), SqliteError);
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives"), "1");
    EXPECT_EQ(single(file.path(), "PRAGMA user_version"), std::to_string(HistoryDatabase::schemaVersion + 1));
}

TEST(LifeRecorder, LivesOpenCloseAndAPortTakenAgainByAnotherProcessIsASecondLife)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    LifeRecorder recorder(db);
    const PortEntryPtr a = tcpEntry(8080, 100).process(QStringLiteral("a")).startTime(111).cookie(7);
    const PortEntryPtr aClosing =
        tcpEntry(8080, 100).tcp(TcpState::closeWait).process(QStringLiteral("a")).traffic(1200, 34);
    const PortEntryPtr b = tcpEntry(8080, 200).process(QStringLiteral("b")).startTime(222);
    const PortEntryPtr dns = udpEntry(53, 300).services({QStringLiteral("resolved"), QStringLiteral("other")});

    recorder.write(batchAt(1000, {a, dns}, {}, {a, dns}), true);
    // The previous scan's entry of a socket is what a close names: its last state.
    recorder.write(batchAt(2000, {}, {aClosing}, {dns}), false);
    recorder.write(batchAt(3000, {b}, {}, {dns, b}), false);
    EXPECT_EQ(recorder.openLives(), 2);

    const std::vector<SocketLife> lives = allLives(db, HistoryFilter{.port = 8080});
    ASSERT_EQ(lives.size(), 2u);
    // Newest first.
    EXPECT_EQ(lives[0].pid, 200u);
    EXPECT_EQ(lives[0].processStartTime, 222u);
    EXPECT_EQ(lives[0].openedAt, 3000);
    EXPECT_FALSE(lives[0].closedAt);
    EXPECT_EQ(lives[1].pid, 100u);
    EXPECT_EQ(lives[1].processName, QStringLiteral("a"));
    EXPECT_EQ(lives[1].processStartTime, 111u);
    EXPECT_EQ(lives[1].socketCookie, 7u);
    EXPECT_EQ(lives[1].openedAt, 1000);
    EXPECT_EQ(lives[1].closedAt, 2000);
    EXPECT_EQ(lives[1].closeSeen, CloseSeen::scan);
    EXPECT_EQ(lives[1].state, TcpState::closeWait);
    EXPECT_EQ(lives[1].bytesReceived, 1200u);
    EXPECT_EQ(lives[1].bytesSent, 34u);
    EXPECT_FALSE(lives[0].bytesReceived);  // open: nothing counted at a close yet

    // A socket whose bytes were not counted closes with none known.
    recorder.write(batchAt(4000, {}, {dns}, {b}), false);
    const std::vector<SocketLife> udp = allLives(db, HistoryFilter{.port = 53});
    ASSERT_EQ(udp.size(), 1u);
    EXPECT_EQ(udp[0].closedAt, 4000);
    EXPECT_FALSE(udp[0].bytesReceived);
    EXPECT_FALSE(udp[0].bytesSent);
    EXPECT_EQ(udp[0].protocol, PortProtocol::udp);
    EXPECT_EQ(udp[0].services, (QStringList{QStringLiteral("resolved"), QStringLiteral("other")}));
}

TEST(LifeRecorder, TwoSocketsWithOneIdentityAreTwoLivesAndCloseOneByOne)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    LifeRecorder recorder(db);
    // Two listeners of one process on one port (SO_REUSEPORT): one key twice.
    const PortEntryPtr first = tcpEntry(9000, 100);
    const PortEntryPtr second = tcpEntry(9000, 100);
    recorder.write(batchAt(1000, {first, second}, {}, {first, second}), false);
    recorder.write(batchAt(2000, {}, {first}, {second}), false);
    EXPECT_EQ(recorder.openLives(), 1);
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives WHERE closed_at IS NULL"), "1");
    recorder.write(batchAt(3000, {}, {second}, {}), false);
    EXPECT_EQ(single(file.path(), "SELECT group_concat(closed_at) FROM (SELECT closed_at FROM lives ORDER BY closed_at)"), "2000,3000");
}

TEST(LifeRecorder, AWholeScanComparedWithTheOpenLivesClosesTheGoneAndOpensTheNew)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    LifeRecorder recorder(db);
    const PortEntryPtr kept = tcpEntry(22, 1);
    const PortEntryPtr gone = tcpEntry(80, 2);
    const PortEntryPtr fresh = tcpEntry(443, 3);
    recorder.write(batchAt(1000, {kept, gone}, {}, {kept, gone}), true);
    // Changes that were never handed over: only the whole scan tells.
    recorder.write(batchAt(5000, {}, {}, {kept, fresh}), true);
    EXPECT_EQ(single(file.path(), "SELECT group_concat(local_port || ':' || opened_at || ':' || "
                                  "coalesce(closed_at, '-'), ' ') FROM (SELECT * FROM lives ORDER BY id)"),
              "22:1000:- 80:1000:5000 443:5000:-");
}

TEST(LifeRecorder, LivesAPreviousRunLeftOpenEndAtItsLastWriteAsTheProgramEnded)
{
    HistoryFile file;
    {
        HistoryDatabase db(file.path());
        LifeRecorder recorder(db);
        recorder.write(batchAt(1000, {tcpEntry(80), tcpEntry(81)}, {}, {}), false);
        recorder.write(batchAt(4000, {}, {}, {}), false);  // a scan without changes: the heartbeat
        // The run dies here without closing anything.
    }
    HistoryDatabase db(file.path());
    LifeRecorder next(db);
    next.closeLeftOpen();
    for (const SocketLife& life : allLives(db)) {
        EXPECT_EQ(life.closedAt, 4000);
        EXPECT_EQ(life.closeSeen, CloseSeen::programEnded);
    }
    EXPECT_EQ(lastWriteTime(db), 4000);
}

TEST(LifeRecorder, AFailedBatchLeavesNeitherRowsNorOpenLivesBehind)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    LifeRecorder recorder(db);
    recorder.write(batchAt(1000, {tcpEntry(1)}, {}, {}), false);
    // A trigger that refuses one insert fails the batch midway, after its
    // close and its first insert.
    execute(db.handle(), "CREATE TEMP TRIGGER refuse BEFORE INSERT ON lives WHEN NEW.local_port = 3 "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(recorder.write(batchAt(2000, {tcpEntry(2), tcpEntry(3)}, {tcpEntry(1)}, {}), false), SqliteError);
    EXPECT_EQ(recorder.openLives(), 1);
    EXPECT_EQ(single(file.path(), "SELECT group_concat(local_port || ':' || coalesce(closed_at, '-')) FROM lives"),
              "1:-");
    execute(db.handle(), "DROP TRIGGER refuse");
    recorder.write(batchAt(2000, {tcpEntry(2), tcpEntry(3)}, {tcpEntry(1)}, {}), false);
    EXPECT_EQ(recorder.openLives(), 2);
}

TEST(Retention, OldClosedLivesGoAFewAtATimeAndOpenOnesStay)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    LifeRecorder recorder(db);
    constexpr qint64 day = 24LL * 3600 * 1000;
    PortEntryList old;
    for (quint16 port = 1; port <= 10; ++port)
        old.append(tcpEntry(port));
    const PortEntryPtr stillOpen = tcpEntry(500);
    recorder.write(batchAt(1 * day, old + PortEntryList{stillOpen}, {}, {}), false);
    recorder.write(batchAt(2 * day, {}, old, {}), false);
    const PortEntryPtr recent = tcpEntry(600);
    recorder.write(batchAt(40 * day, {recent}, {}, {}), false);

    // 30 days before day 40: the ten closed on day 2 are due, four a step.
    EXPECT_TRUE(recorder.purgeStep(40 * day, 30 * day, 1LL << 40, 4));
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives"), "8");
    EXPECT_TRUE(recorder.purgeStep(40 * day, 30 * day, 1LL << 40, 4));
    EXPECT_FALSE(recorder.purgeStep(40 * day, 30 * day, 1LL << 40, 4));
    EXPECT_EQ(single(file.path(), "SELECT group_concat(local_port) FROM (SELECT local_port FROM lives ORDER BY id)"), "500,600");
}

TEST(Retention, AboveTheSizeLimitTheOldestClosedLivesGo)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    LifeRecorder recorder(db);
    PortEntryList entries;
    for (quint16 port = 1; port <= 2000; ++port)
        entries.append(tcpEntry(port).process(QStringLiteral("a rather long process name to fill pages")));
    recorder.write(batchAt(1000, entries, {}, {}), false);
    recorder.write(batchAt(2000, {}, entries.mid(0, 1000), {}), false);
    const qint64 full = db.usedBytes();
    // Under a limit of half the file, steps delete the oldest closed lives
    // until the file fits or only open lives are left.
    while (recorder.purgeStep(3000, 1LL << 50, full / 2, 100)) {
    }
    EXPECT_LT(db.usedBytes(), full);
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives WHERE closed_at IS NULL"), "1000");
    EXPECT_LT(std::stoi(single(file.path(), "SELECT count(*) FROM lives WHERE closed_at IS NOT NULL")), 1000);
}

TEST(Retention, ClearAllEmptiesTheFileAndTheNextWholeScanOpensWhatIsThere)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    LifeRecorder recorder(db);
    const PortEntryPtr open = tcpEntry(22);
    recorder.write(batchAt(1000, {open, tcpEntry(80)}, {}, {open}), false);
    recorder.clearAll();
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives"), "0");
    recorder.write(batchAt(2000, {}, {}, {open}), true);
    EXPECT_EQ(single(file.path(), "SELECT local_port || ':' || opened_at FROM lives"), "22:2000");
}

TEST(LifeRecorder, TextsReadBackAsTheScanHadThemEvenWithBytesThatWereNotUtf8)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    LifeRecorder recorder(db);
    // A byte that was not valid UTF-8 comes as U+DC80 + the byte; emoji are pairs.
    const QString odd = QStringLiteral("srv") + QChar(0xDCFF) + QStringLiteral("-Ж-\U0001F600-") + QChar(0xD800);
    const PortEntryPtr entry = tcpEntry(7000).process(odd, QStringLiteral("/opt/") + odd);
    recorder.write(batchAt(1000, {entry}, {}, {}), false);
    const std::vector<SocketLife> lives = allLives(db, HistoryFilter{.processName = odd});
    ASSERT_EQ(lives.size(), 1u);
    EXPECT_EQ(lives[0].processName, odd);
    EXPECT_EQ(lives[0].processPath, QStringLiteral("/opt/") + odd);
    EXPECT_TRUE(allLives(db, HistoryFilter{.processName = QStringLiteral("srv?-Ж-\U0001F600-?")}).empty());
}
