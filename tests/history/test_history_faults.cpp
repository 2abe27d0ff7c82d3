// SPDX-License-Identifier: MIT
// The store failing under the writer, for real: a disk that fills up (a
// small tmpfs) and a file system that turns read-only (a read-only bind
// mount), each made in the test's own mount namespace. The history pauses
// with a status that says why, keeps its queue bounded, tries again by itself
// and resumes without losing what it had written.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "fake_scanner.h"
#include "history/history_writer.h"
#include "history_fixture.h"
#include "private_mounts.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;
using namespace std::chrono_literals;

namespace {

// 100 sockets of batch `n`, each with a long command line so the disk fills soon.
PortEntryList socketsOf(int n)
{
    PortEntryList entries;
    for (int i = 0; i < 100; ++i) {
        EntryBuilder builder = tcpEntry(quint16(n * 100 + i), quint32(1000 + n));
        builder.entry.commandLine = QStringLiteral("/usr/bin/server --listen %1 ").arg(i).repeated(8);
        entries.append(builder.build());
    }
    return entries;
}

// Batch `n` opens its sockets and closes those of batch n - 1.
HistoryBatch batchNumber(int n)
{
    return batchAt(1000 * (n + 1), socketsOf(n), n > 0 ? socketsOf(n - 1) : PortEntryList{}, socketsOf(n));
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class HistoryFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inPrivateMounts())
            GTEST_SKIP() << "no mount namespace of the test's own (neither root nor user namespaces): "
                            "a small file system cannot be mounted";
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("history.sqlite"));
    }
    void TearDown() override { ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH); }

    WriterSettings settings() const
    {
        WriterSettings s;
        s.path = m_path;
        s.retryEvery = 100ms;
        s.maxQueuedBatches = 4;
        return s;
    }
    QByteArray dir() const { return QFile::encodeName(m_dir.path()); }

    QTemporaryDir m_dir;
    QString m_path;
};

}  // namespace

TEST_F(HistoryFaults, AFullDiskPausesTheHistoryUntilThereIsRoomAndNothingWrittenIsLost)
{
    ASSERT_EQ(::mount("tmpfs", dir().constData(), "tmpfs", 0, "size=384k"), 0) << std::strerror(errno);
    HistoryWriter writer(settings());
    int n = 0;
    for (; n < 200 && !writer.status().paused; ++n) {
        writer.submit(batchNumber(n));
        writer.flush(10s);
    }
    ASSERT_TRUE(writer.status().paused) << "the disk never filled";
    EXPECT_EQ(writer.status().reason, QStringLiteral("История приостановлена: диск заполнен"));
    const int firstRefused = n - 1;
    const qint64 written = writer.status().writtenBatches;
    ASSERT_GT(written, 0);
    const std::string keptBefore = single(m_path, "SELECT count(*) FROM lives");

    // Scans go on while it waits: the queue stays bounded, the oldest dropped.
    for (int more = 0; more < 10; ++more, ++n)
        writer.submit(batchNumber(n));
    std::this_thread::sleep_for(300ms);  // a few retries, all refused
    EXPECT_TRUE(writer.status().paused);
    EXPECT_GT(writer.status().droppedBatches, 0);

    ASSERT_EQ(::mount(nullptr, dir().constData(), nullptr, MS_REMOUNT, "size=64m"), 0) << std::strerror(errno);
    // Not a word to the writer: its own retry finds the room.
    ASSERT_TRUE(waitUntil([&] { return !writer.status().paused && writer.flush(100ms); }));
    EXPECT_FALSE(writer.status().paused);
    EXPECT_EQ(single(m_path, "PRAGMA integrity_check"), "ok");
    // Everything written before the disk filled is there, each of those batches whole.
    EXPECT_EQ(single(m_path, ("SELECT count(*) FROM lives WHERE opened_at < " + std::to_string(1000 * (firstRefused + 1))).c_str()),
              std::to_string(100 * firstRefused));
    EXPECT_GE(std::stoll(single(m_path, "SELECT count(*) FROM lives")), std::stoll(keptBefore));
    // And the last scan's sockets are the lives open now.
    EXPECT_EQ(single(m_path, "SELECT count(*) FROM lives WHERE closed_at IS NULL"), "100");
    EXPECT_EQ(single(m_path, "SELECT min(local_port) FROM lives WHERE closed_at IS NULL"),
              std::to_string((n - 1) * 100));
}

TEST_F(HistoryFaults, AFileSystemTurnedReadOnlyPausesTheHistoryUntilItCanWriteAgain)
{
    ASSERT_EQ(::mount("tmpfs", dir().constData(), "tmpfs", 0, "size=16m"), 0) << std::strerror(errno);
    {
        HistoryWriter before(settings());
        before.submit(batchNumber(0));
        ASSERT_TRUE(before.flush(10s));
    }
    ASSERT_EQ(::mount(nullptr, dir().constData(), nullptr, MS_REMOUNT | MS_RDONLY, "size=16m"), 0)
        << std::strerror(errno);

    HistoryWriter writer(settings());
    writer.submit(batchNumber(1));
    ASSERT_TRUE(waitUntil([&] { return writer.status().paused; }));
    EXPECT_EQ(writer.status().reason, QStringLiteral("История приостановлена: файл истории недоступен для записи"));

    ASSERT_EQ(::mount(nullptr, dir().constData(), nullptr, MS_REMOUNT, "size=16m"), 0) << std::strerror(errno);
    ASSERT_TRUE(waitUntil([&] { return !writer.status().paused && writer.flush(100ms); }));
    EXPECT_EQ(single(m_path, "PRAGMA integrity_check"), "ok");
    // The first run's lives, closed when it ended, and the new scan's.
    EXPECT_EQ(single(m_path, "SELECT count(*) FROM lives WHERE close_seen = 2"), "100");
    EXPECT_EQ(single(m_path, "SELECT count(*) FROM lives WHERE closed_at IS NULL AND pid = 1001"), "100");
}
