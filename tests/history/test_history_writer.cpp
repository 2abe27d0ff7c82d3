// SPDX-License-Identifier: MIT
// The writer thread: batches written in order while the caller goes on, the
// lives closed when it stops, a reader beside it never refused, a file of a
// newer program left alone, and a damaged file moved aside and kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <atomic>
#include <thread>

#include "fake_scanner.h"
#include "history/history_database.h"
#include "history/history_query.h"
#include "history/history_writer.h"
#include "history/sqlite_statement.h"
#include "history_fixture.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;
using namespace std::chrono_literals;

namespace {

WriterSettings settingsFor(const HistoryFile& file)
{
    WriterSettings settings;
    settings.path = file.path();
    settings.retryEvery = 100ms;
    return settings;
}

}  // namespace

TEST(HistoryWriter, WritesBatchesInOrderAndClosesTheOpenLivesWhenItStops)
{
    HistoryFile file;
    const PortEntryPtr ssh = tcpEntry(22, 1);
    const PortEntryPtr web = tcpEntry(80, 2);
    {
        HistoryWriter writer(settingsFor(file));
        writer.submit(batchAt(1000, {ssh, web}, {}, {ssh, web}));
        writer.submit(batchAt(2000, {}, {web}, {ssh}));
        ASSERT_TRUE(writer.flush(10s));
        EXPECT_EQ(writer.status().writtenBatches, 2);
        EXPECT_FALSE(writer.status().paused);
        EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives WHERE closed_at IS NULL"), "1");
    }
    EXPECT_EQ(single(file.path(), "SELECT close_seen FROM lives WHERE local_port = 80"), "0");
    // The one still open when the writer stopped ended with the program.
    EXPECT_EQ(single(file.path(), "SELECT close_seen FROM lives WHERE local_port = 22"), "2");
}

TEST(HistoryWriter, AReaderBesideItIsNeverRefused)
{
    HistoryFile file;
    WriterSettings settings = settingsFor(file);
    settings.maxQueuedBatches = 1000;  // nothing dropped: every batch is counted below
    HistoryWriter writer(settings);
    // A run's first batch is compared whole with the open lives: its scan is all it reads.
    writer.submit(batchAt(1, {}, {}, {tcpEntry(1)}));
    ASSERT_TRUE(writer.flush(10s));

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        HistoryDatabase db(file.path(), HistoryDatabase::Mode::readOnly);
        while (!done) {
            try {
                queryHistory(db, {}, 200);
                ++reads;
            } catch (const SqliteError&) {
                ++failures;
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        PortEntryList opened;
        for (int j = 0; j < 50; ++j)
            opened.append(tcpEntry(quint16(j), quint32(i)));
        writer.submit(batchAt(10 + i, opened, {}, {}));
    }
    ASSERT_TRUE(writer.flush(60s));
    // A few reads more, with everything written.
    const int before = reads;
    while (reads < before + 3) {
        std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives"), std::to_string(1 + 300 * 50));
}

TEST(HistoryWriter, AFileOfANewerProgramPausesItAndKeepsTheQueueBounded)
{
    HistoryFile file;
    {
        HistoryDatabase db(file.path());
        execute(db.handle(), "PRAGMA user_version = 99");
    }
    WriterSettings settings = settingsFor(file);
    settings.maxQueuedBatches = 3;  // dropped while paused: the oldest first
    HistoryWriter writer(settings);
    for (int i = 0; i < 10; ++i)
        writer.submit(batchAt(1000 + i, {tcpEntry(quint16(i))}, {}, {}));
    EXPECT_FALSE(writer.flush(5s));
    const WriterStatus status = writer.status();
    EXPECT_TRUE(status.paused);
    EXPECT_EQ(status.reason, newerVersionNotice());
    EXPECT_EQ(status.droppedBatches, 7);
    EXPECT_EQ(writer.takeNotices(), QStringList{newerVersionNotice()});
    EXPECT_TRUE(writer.takeNotices().isEmpty());
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives"), "0");
    EXPECT_EQ(single(file.path(), "PRAGMA user_version"), "99");
}

TEST(HistoryWriter, AFileThatIsNoDatabaseIsMovedAsideKeptAndANewOneStarted)
{
    HistoryFile file;
    {
        QFile damaged(file.path());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
    }
    HistoryWriter writer(settingsFor(file));
    writer.submit(batchAt(1000, {tcpEntry(443)}, {}, {tcpEntry(443)}));
    ASSERT_TRUE(writer.flush(10s));
    EXPECT_EQ(single(file.path(), "SELECT local_port FROM lives"), "443");

    const QStringList aside = QDir(file.dir()).entryList({QStringLiteral("history.sqlite.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(file.dir()).filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(8192, 'x'));
    const QStringList notices = writer.takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.front().contains(aside.front())) << notices.front().toStdString();
}

TEST(HistoryWriter, ADamagedPageFoundWhileWritingMovesTheFileAsideToo)
{
    HistoryFile file;
    {
        HistoryWriter writer(settingsFor(file));
        PortEntryList many;
        for (int i = 0; i < 3000; ++i)
            many.append(tcpEntry(quint16(i)).process(QStringLiteral("process with a long name %1").arg(i)));
        writer.submit(batchAt(1000, {}, {}, many));
        ASSERT_TRUE(writer.flush(10s));
    }
    ASSERT_EQ(single(file.path(), "SELECT count(*) FROM lives"), "3000");
    // Page 3 onwards hold the lives and their indexes: overwrite some.
    {
        QFile damaged(file.path());
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        ASSERT_GT(damaged.size(), 20 * 4096);
        damaged.seek(4096 * 4);
        damaged.write(QByteArray(4096 * 12, '\xA5'));
    }
    HistoryWriter writer(settingsFor(file));
    writer.submit(batchAt(2000, {tcpEntry(8080)}, {}, {tcpEntry(8080)}));
    ASSERT_TRUE(writer.flush(10s));
    EXPECT_FALSE(writer.status().paused);
    EXPECT_EQ(QDir(file.dir()).entryList({QStringLiteral("history.sqlite.corrupt-*")}, QDir::Files).size(), 1);
    EXPECT_EQ(single(file.path(), "SELECT group_concat(local_port) FROM lives"), "8080");
    EXPECT_EQ(single(file.path(), "PRAGMA integrity_check"), "ok");
}

TEST(HistoryWriter, ClearAllForgetsThePastAndTheNextScanOpensWhatIsStillThere)
{
    HistoryFile file;
    HistoryWriter writer(settingsFor(file));
    const PortEntryPtr ssh = tcpEntry(22, 1);
    const PortEntryPtr web = tcpEntry(80, 2);
    writer.submit(batchAt(1000, {}, {}, {ssh, web}));
    writer.submit(batchAt(2000, {}, {web}, {ssh}));
    writer.clearAll();
    writer.submit(batchAt(3000, {}, {}, {ssh}));
    ASSERT_TRUE(writer.flush(10s));
    // The closed life is gone; the socket still open is there from the scan after the clear.
    EXPECT_EQ(single(file.path(), "SELECT group_concat(local_port || ':' || opened_at || ':' || "
                                  "coalesce(closed_at, '-')) FROM lives"),
              "22:3000:-");
}

// A window and a recorder on one file: the one that came first writes, the
// other waits with the history paused and writes nothing twice; when the
// first ends, the second takes over and opens what is still there.
TEST(HistoryWriter, OneWriterAtATimeAndTheSecondTakesOverWhenTheFirstEnds)
{
    HistoryFile file;
    const PortEntryPtr ssh = tcpEntry(22, 1);
    const PortEntryPtr web = tcpEntry(80, 2);
    auto first = std::make_unique<HistoryWriter>(settingsFor(file));
    first->submit(batchAt(1000, {ssh}, {}, {ssh}));
    ASSERT_TRUE(first->flush(10s));

    HistoryWriter second(settingsFor(file));
    second.submit(batchAt(1500, {ssh, web}, {}, {ssh, web}));
    ASSERT_TRUE(waitFor([&] { return second.status().paused; }));
    EXPECT_EQ(second.status().reason, otherWriterReason());
    EXPECT_EQ(second.status().writtenBatches, 0);

    first.reset();  // closes its lives as ended with it, and gives up the file
    second.submit(batchAt(3000, {}, {}, {ssh, web}));
    ASSERT_TRUE(waitFor([&] { return second.status().writtenBatches > 0 && !second.status().paused; }));
    ASSERT_TRUE(second.flush(10s));
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives WHERE local_port = 22"), "2");
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives WHERE local_port = 80"), "1");
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives WHERE closed_at IS NULL"), "2");
}

// A lock file that names this very process while none of its writers holds
// it was left by an earlier process with the same id (Windows reuses ids,
// Wine numbers its processes anew): taken over, not waited for.
TEST(HistoryWriter, ALeaseLeftUnderThisProcessIdIsTakenOver)
{
    HistoryFile file;
    {
        // A lock file exactly as this process writes one, left behind.
        QLockFile model(file.path() + QStringLiteral(".model"));
        ASSERT_TRUE(model.tryLock(0));
        ASSERT_TRUE(QFile::copy(file.path() + QStringLiteral(".model"), file.path() + QStringLiteral(".writer")));
    }
    HistoryWriter writer(settingsFor(file));
    writer.submit(batchAt(1000, {}, {}, {tcpEntry(22, 1)}));
    ASSERT_TRUE(writer.flush(10s));
    EXPECT_FALSE(writer.status().paused) << writer.status().reason.toStdString();
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives"), "1");

    // Its own lease it keeps: a second writer in the same process still waits.
    HistoryWriter second(settingsFor(file));
    second.submit(batchAt(2000, {}, {}, {tcpEntry(22, 1)}));
    ASSERT_TRUE(waitFor([&] { return second.status().paused; }));
    EXPECT_EQ(second.status().reason, otherWriterReason());
}

namespace {

native::ClosedSocket udpClose(quint16 port, qint64 at)
{
    native::ClosedSocket closed;
    closed.localAddress = "0.0.0.0";
    closed.localPort = port;
    closed.remoteAddress = "0.0.0.0";
    closed.socketCookie = 1000 + port;
    closed.traffic = native::TrafficStatus::notApplicable;
    closed.readUtcMs = at;
    return closed;
}

}  // namespace

TEST(HistoryWriter, CloseNoticesAreWrittenInTheirPlaceAmongTheBatches)
{
    HistoryFile file;
    const PortEntryPtr dns = udpEntry(53, 7);
    HistoryWriter writer(settingsFor(file));
    writer.submit(batchAt(1000, {dns}, {}, {dns}));
    writer.submitClosed({udpClose(53, 1500)});
    // The scan that found it gone comes after the notice: nothing closes twice.
    writer.submit(batchAt(2000, {}, {dns}, {}));
    ASSERT_TRUE(writer.flush(10s));
    EXPECT_EQ(single(file.path(), "SELECT group_concat(coalesce(closed_at, 'open') || ':' || coalesce(close_seen, '-')) FROM lives"), "1500:1");
}

TEST(HistoryWriter, LostCloseNoticesAreToldInOneNoticeWithTheirCount)
{
    HistoryFile file;
    HistoryWriter writer(settingsFor(file));
    const QString rest = QStringLiteral(
        "Соединения, открытые и закрытые между проверками, могли не попасть в историю");
    writer.reportLostCloseNotices(5, false);
    writer.reportLostCloseNotices(12, false);
    EXPECT_EQ(writer.takeNotices(), QStringList{QStringLiteral("Пропущены уведомления о закрытии сокетов: 12. ") + rest});
    writer.reportLostCloseNotices(12, false);
    EXPECT_TRUE(writer.takeNotices().isEmpty());
    writer.reportLostCloseNotices(12, true);
    EXPECT_EQ(writer.takeNotices(),
              QStringList{QStringLiteral("Пропущены уведомления о закрытии сокетов: не менее 12. ") + rest});
    EXPECT_EQ(writer.status().lostCloseNotices, 12);
}

TEST(HistoryWriter, HandOversOfNoticesAreDroppedAsBatchesAreAndTheNextScanResyncs)
{
    HistoryFile file;
    const PortEntryPtr dns = udpEntry(53, 7);
    auto first = std::make_unique<HistoryWriter>(settingsFor(file));
    first->submit(batchAt(1000, {}, {}, {}));
    ASSERT_TRUE(first->flush(10s));

    // The second waits its turn with a queue of one: what it is handed
    // beyond that is dropped and counted, and the next batch resyncs.
    WriterSettings settings = settingsFor(file);
    settings.maxQueuedBatches = 1;
    HistoryWriter second(settings);
    second.submit(batchAt(1500, {dns}, {}, {dns}));
    second.submitClosed({udpClose(53, 1600), udpClose(2, 1600), udpClose(3, 1600)});
    second.submitClosed({udpClose(4, 1700), udpClose(5, 1700)});
    second.submit(batchAt(2000, {}, {}, {}));
    EXPECT_GE(second.status().droppedBatches, 2);
    // Not lost by the listener: nothing to tell of them.
    EXPECT_EQ(second.status().lostCloseNotices, 0);
    EXPECT_TRUE(second.takeNotices().filter(QStringLiteral("уведомления о закрытии")).isEmpty());
    first.reset();
    ASSERT_TRUE(waitFor([&] { return second.status().writtenBatches > 0; }));
    ASSERT_TRUE(second.flush(10s));
    // Only the last scan was written: it holds none of them.
    EXPECT_EQ(single(file.path(), "SELECT count(*) FROM lives WHERE opened_at >= 1500"), "0");
}
