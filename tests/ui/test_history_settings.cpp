// SPDX-License-Identifier: MIT
// The history's settings and status as the window holds them: limits kept in
// the settings and obeyed by the writer, clearing that empties the file, and
// the writer's pause and notices shown in the status bar until they are over.
#include <gtest/gtest.h>

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app_setup.h"
#include "fake_scanner.h"
#include "home_window.h"
#include "history/history_writer.h"
#include "history/retention.h"
#include "history_settings/history_settings.h"
#include "qstring_printer.h"
#include "state/ports_controller.h"
#include "../history/history_fixture.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;
using namespace std::chrono_literals;

namespace {

// Checks HistorySettings between the two things it joins: limits kept in an ini file, and a
// HistoryWriter that purges, clears, pauses and gives notices. The writer takes batches and
// handles them later, so a test calls flush before it looks into the history file. The writer's
// state reaches the settings through pollStatus, so a pause or a notice shows after the next poll
// and not by itself. Two writers on one file produce the pause: the second waits until the first
// is destroyed. The last fixture follows that pause into the real window.
constexpr qint64 dayMs = 24LL * 3600 * 1000;

// An ini file in a temporary directory keeps the tests away from the user's own settings and from
// each other.
class SettingsFile {
public:
    QSettings& settings() { return m_settings; }

private:
    // Must stay above m_settings, whose initializer asks it for the path. It is also destroyed
    // last, after the settings have written what they hold.
    QTemporaryDir m_dir;
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
};

// Fills the path with bytes that are no database: the writer moves such a
// file aside and says so.
bool writeJunk(const QString& path)
{
    QFile junk(path);
    // A short write counts as a failure, so a test does not go on with a partly filled file.
    return junk.open(QIODevice::WriteOnly) && junk.write(QByteArray(8192, 'x')) == 8192;
}

// The stored values are QVariants, so that a row can hold a number, a text or nothing at all.
struct RetentionCase {
    const char* name;
    QVariant days;       // absent: nothing stored
    QVariant megabytes;
    int expectedDays;
    int expectedMegabytes;
};

class RetentionRead : public ::testing::TestWithParam<RetentionCase> {};

TEST_P(RetentionRead, StoredValuesAreTakenWithinTheirBounds)
{
    const RetentionCase& c = GetParam();
    SettingsFile file;
    // An invalid QVariant leaves the key out, which is not the same as storing an empty value.
    if (c.days.isValid())
        file.settings().setValue(QStringLiteral("history/maxAgeDays"), c.days);
    if (c.megabytes.isValid())
        file.settings().setValue(QStringLiteral("history/maxMegabytes"), c.megabytes);
    const Retention read = readRetention(file.settings());
    EXPECT_EQ(read.maxAgeDays, c.expectedDays);
    EXPECT_EQ(read.maxMegabytes, c.expectedMegabytes);
}

// Days are held to 1 to 3650 and megabytes to 16 to 1048576: 0 days becomes 1, -5 MB becomes 16,
// and 100000 days becomes 3650. A text that is no number gives the default of 30 or 256, not the
// lower bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, RetentionRead,
    ::testing::Values(RetentionCase{"nothingStored", {}, {}, 30, 256},
                      RetentionCase{"chosen", 7, 1024, 7, 1024},
                      RetentionCase{"notNumbers", QStringLiteral("week"), QStringLiteral("big"), 30, 256},
                      RetentionCase{"zeroAndNegative", 0, -5, 1, 16},
                      RetentionCase{"tooLarge", 100000, 5000000, 3650, 1024 * 1024}),
    [](const auto& info) { return std::string(info.param.name); });

WriterSettings writerSettingsFor(const HistoryFile& file)
{
    WriterSettings settings;
    settings.path = file.path();
    // A short interval, so that a waiting writer goes on soon after the file is free and well
    // within the waits of the tests.
    settings.retryEvery = 50ms;
    return settings;
}

TEST(HistorySettings, ChangedLimitsAreKeptAndTheWriterPurgesByThem)
{
    HistoryFile history;
    SettingsFile file;
    // The test keeps the writer alive; the settings take it as a weak pointer.
    auto writer = std::make_shared<HistoryWriter>(writerSettingsFor(history));
    HistorySettings settings(file.settings(), writer);
    EXPECT_EQ(settings.maxAgeDays(), 30);

    const PortEntryPtr gone = tcpEntry(8080, 1);
    const PortEntryPtr stays = tcpEntry(22, 2);
    const qint64 start = 1'700'000'000'000;
    // The lists of a batch are the opened entries, the closed ones and those now present.
    writer->submit(batchAt(start, {gone, stays}, {}, {gone, stays}));
    writer->submit(batchAt(start + 1000, {}, {gone}, {stays}));
    // Two days on, the 30 days kept by default keep the closed life.
    writer->submit(batchAt(start + 2 * dayMs, {}, {}, {stays}));
    ASSERT_TRUE(writer->flush(10s));
    EXPECT_EQ(single(history.path(), "SELECT count(*) FROM lives"), "2");

    QSignalSpy changed(&settings, &HistorySettings::retentionChanged);
    settings.setMaxAgeDays(1);
    settings.setMaxMegabytes(1);  // below the least: the least is kept
    // Both setters count as changes: the days go from 30 to 1, and the megabytes from 256 to the
    // minimum, although 1 was asked for.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(file.settings().value(QStringLiteral("history/maxAgeDays")).toInt(), 1);
    EXPECT_EQ(settings.maxMegabytes(), Retention::minMegabytes);
    EXPECT_EQ(readRetention(file.settings()).maxMegabytes, Retention::minMegabytes);

    // A new batch gives the writer the occasion to purge. At two days and one second the limit of
    // one day reaches back to one day and one second, and the life closed at one second is older
    // than that.
    writer->submit(batchAt(start + 2 * dayMs + 1000, {}, {}, {stays}));
    ASSERT_TRUE(writer->flush(10s));
    // The closed life is older than a day; the open one is never purged.
    EXPECT_EQ(single(history.path(), "SELECT group_concat(local_port) FROM lives"), "22");

    // The same value again changes nothing.
    settings.setMaxAgeDays(1);
    EXPECT_EQ(changed.count(), 2);
}

TEST(HistorySettings, TheNextRunStartsWithTheKeptLimits)
{
    HistoryFile history;
    SettingsFile file;
    {
        // With an empty writer pointer the settings report that no history is available, but still
        // keep the limits.
        HistorySettings first(file.settings(), std::weak_ptr<HistoryWriter>());
        EXPECT_FALSE(first.available());
        first.setMaxAgeDays(90);
        first.setMaxMegabytes(2048);
    }
    // Both objects share one QSettings, so this shows that the limits reach the settings; reading
    // them back from disk is not tested.
    HistorySettings second(file.settings(), std::weak_ptr<HistoryWriter>());
    EXPECT_EQ(second.maxAgeDays(), 90);
    EXPECT_EQ(second.maxMegabytes(), 2048);
}

TEST(HistorySettings, ClearingEmptiesTheFileAndTheNextScanOpensWhatIsStillThere)
{
    HistoryFile history;
    SettingsFile file;
    auto writer = std::make_shared<HistoryWriter>(writerSettingsFor(history));
    HistorySettings settings(file.settings(), writer);
    const PortEntryPtr ssh = tcpEntry(22, 1);
    const PortEntryPtr web = tcpEntry(80, 2);
    writer->submit(batchAt(1000, {ssh, web}, {}, {ssh, web}));
    writer->submit(batchAt(2000, {}, {web}, {ssh}));
    ASSERT_TRUE(writer->flush(10s));

    QSignalSpy cleared(&settings, &HistorySettings::cleared);
    // Returns before the file is emptied, so the test waits for the cleared signal.
    settings.clearHistory();
    ASSERT_TRUE(cleared.wait(10000));
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(single(history.path(), "SELECT count(*) FROM lives"), "0");

    // The batch opens nothing and just lists ssh as present. After clearing, the writer must not
    // take it for a life already recorded, so it opens a new one at 3000, not at the old 1000. The
    // closed web entry does not return.
    writer->submit(batchAt(3000, {}, {}, {ssh}));
    ASSERT_TRUE(writer->flush(10s));
    EXPECT_EQ(single(history.path(), "SELECT group_concat(local_port || ':' || opened_at) FROM lives"),
              "22:3000");
}

TEST(HistorySettings, APauseLastsAsLongAsItsCauseAndANoticeUntilDismissed)
{
    HistoryFile history;
    SettingsFile file;
    ASSERT_TRUE(writeJunk(history.path()));
    auto first = std::make_unique<HistoryWriter>(writerSettingsFor(history));
    first->submit(batchAt(1000, {}, {}, {tcpEntry(22, 1)}));
    // The flush makes sure that the first writer holds the file before the second one is made.
    ASSERT_TRUE(first->flush(10s));

    // A second writer of the same file waits its turn, paused.
    auto second = std::make_shared<HistoryWriter>(writerSettingsFor(history));
    HistorySettings settings(file.settings(), second);
    QSignalSpy noticed(&settings, &HistorySettings::noticed);
    second->submit(batchAt(2000, {}, {}, {tcpEntry(22, 1)}));
    // The wait asks the writer itself, because the settings do not know of the pause until
    // pollStatus is called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->status().paused; }, 10000));
    settings.pollStatus();
    EXPECT_TRUE(settings.paused());
    EXPECT_EQ(settings.pauseReason(), otherWriterReason());
    EXPECT_TRUE(settings.notice().isEmpty());

    // The notice of the moved file is the first writer's: hand it over as the
    // window's writer would have shown it.
    const QStringList firstNotices = first->takeNotices();
    // Taking the notices shows that the damaged file was reported by the writer that moved it. The
    // second writer finds a good file, so its settings have no notice to show.
    ASSERT_EQ(firstNotices.size(), 1);
    EXPECT_TRUE(firstNotices.front().contains(QStringLiteral("повреждён")));

    first.reset();
    // The end of the pause is not enough: the batch submitted meanwhile has to be written too. The
    // short flush limit lets the loop come round and check the pause again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->status().paused && second->flush(100ms); }, 10000));
    settings.pollStatus();
    EXPECT_FALSE(settings.paused());
    EXPECT_TRUE(settings.pauseReason().isEmpty());
    EXPECT_EQ(noticed.count(), 0);
}

TEST(HistorySettings, TheWritersNoticeIsShownOnceAndStaysUntilDismissed)
{
    HistoryFile history;
    SettingsFile file;
    ASSERT_TRUE(writeJunk(history.path()));
    auto writer = std::make_shared<HistoryWriter>(writerSettingsFor(history));
    HistorySettings settings(file.settings(), writer);
    QSignalSpy noticed(&settings, &HistorySettings::noticed);
    writer->submit(batchAt(1000, {}, {}, {tcpEntry(22, 1)}));
    ASSERT_TRUE(writer->flush(10s));

    settings.pollStatus();
    // A second poll must neither announce the notice again nor take it away.
    settings.pollStatus();
    ASSERT_EQ(noticed.count(), 1);
    EXPECT_TRUE(settings.notice().contains(QStringLiteral("повреждён"))) << settings.notice().toStdString();
    EXPECT_FALSE(settings.paused());
    settings.dismissNotice();
    EXPECT_TRUE(settings.notice().isEmpty());
}

// The real window over a history whose file another writer holds: the status
// bar tells why the history is paused while it is, and nothing once it writes.
class HistoryStatusWindow : public HomeWindowTest {
protected:
    // The first writer gets hold of the file before the second exists. The settings are made
    // before the base SetUp, so that windowProperties has an object to hand over. The connection
    // comes last, because the controller belongs to the base fixture.
    void SetUp() override
    {
        first = std::make_unique<HistoryWriter>(writerSettingsFor(history));
        first->submit(batchAt(1000, {}, {}, {tcpEntry(22, 1)}));
        ASSERT_TRUE(first->flush(10s));
        second = std::make_shared<HistoryWriter>(writerSettingsFor(history));
        settings = std::make_unique<HistorySettings>(file.settings(), second);
        HomeWindowTest::SetUp();
        QObject::connect(controller.get(), &PortsController::changed, settings.get(), &HistorySettings::pollStatus);
    }

    // Hands over a plain pointer; the fixture keeps the ownership.
    QVariantMap windowProperties() override
    {
        return {{QStringLiteral("historySettings"), QVariant::fromValue(settings.get())}};
    }

    // The window goes first, since its items are bound to the settings object.
    void TearDown() override
    {
        HomeWindowTest::TearDown();
        settings.reset();
    }

    // The item is drawn: it and all its ancestors are visible and opaque.
    static bool drawn(QQuickItem* target)
    {
        for (QQuickItem* i = target; i; i = i->parentItem()) {
            // isVisible already takes the ancestors into account, but opacity is the item's own
            // value, so the whole chain has to be walked. An item in the middle of a fade does not
            // count as drawn.
            if (!i->isVisible() || i->opacity() < 1.0)
                return false;
        }
        return target != nullptr;
    }

    HistoryFile history;
    SettingsFile file;
    std::unique_ptr<HistoryWriter> first;
    std::shared_ptr<HistoryWriter> second;
    std::unique_ptr<HistorySettings> settings;
};

TEST_F(HistoryStatusWindow, TheStatusBarSaysWhyTheHistoryIsPausedWhileItIs)
{
    QQuickItem* status = item(QStringLiteral("historyStatusText"));
    ASSERT_NE(status, nullptr);
    // The second writer has not been given a batch and the first has the file, so there is no
    // pause to show yet.
    EXPECT_FALSE(drawn(status));

    second->submit(batchAt(2000, {}, {}, {tcpEntry(22, 1)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->status().paused; }, 10000));
    // A stored scan asks the writer again.
    ScanResult result;
    result.entries = {tcpEntry(22, 1)};
    // The finished scan makes the controller emit changed, which polls the writer's status and so
    // brings the reason into the window.
    ASSERT_TRUE(fake->completeScan(std::move(result)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn(status); }, 10000));
    EXPECT_EQ(status->property("text").toString(), otherWriterReason());
    // drawn says nothing about size, and an item without width would show no text.
    EXPECT_GT(status->width(), 0);

    first.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->status().paused; }, 10000));
    // The writer resumes without telling the window. A further scan is needed for the next poll to
    // clear the text.
    controller->requestRefresh();
    ScanResult next;
    next.entries = {tcpEntry(22, 1)};
    // completeScan succeeds once the requested scan is waiting, so it is tried until then. Each
    // try uses up its argument and therefore gets a copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->completeScan(ScanResult(next)); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawn(status); }, 10000));
}

}  // namespace
