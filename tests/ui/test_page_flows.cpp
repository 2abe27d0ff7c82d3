// SPDX-License-Identifier: MIT
// The page's export of the visible rows to a file, without the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "export/export_writer.h"
#include "fake_scanner.h"
#include "file_size_limit.h"
#include "home_page/export_flow.h"
#include "home_page/home_texts.h"
#include "models/host_system.h"
#include "state/ports_controller.h"

using namespace Qt::StringLiterals;

namespace tavrel {
namespace {

using test::FakeScanner;
using test::tcpEntry;
using test::udpEntry;

// Tests the export of the visible rows through ExportFlow, from choosing the path and format to
// the saved file and the notice that ends each attempt. The base fixture puts a real
// PortsController over a fake scanner and completes a first scan, so a test starts with known
// rows. The derived fixture adds the flow, a temporary folder and a list that collects the
// notices. A save finishes only after save() has returned, so tests wait for a notice before they
// look at the file or at busy().
class PageFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scanner = std::make_unique<FakeScanner>();
        // Taken before the scanner is moved into the controller; through this shared state the
        // test can still complete scans afterwards.
        fake = scanner->state();
        controller = std::make_unique<PortsController>(std::move(scanner));
        // Run as root, with the scan's socket cookies: what closing a
        // connection on Linux takes.
        ScanResult result;
        result.entries = sockets();
        result.elevated = true;
        ASSERT_TRUE(fake->completeScan(std::move(result)));
        // The tests read the controller's rows straight away, so setup ends only when the scan
        // result has been taken in.
        ASSERT_TRUE(test::waitFor([&] { return !controller->loading(); }));
    }

    static PortEntryList sockets()
    {
        // Three rows belong to postgres and one to dns, so a search for postgres leaves three. The
        // two established connections differ in remote port, which gives a sort by remote end
        // something to order.
        return {tcpEntry(5432, 812).process(u"postgres"_s),
                tcpEntry(5432, 812).process(u"postgres"_s).tcp(TcpState::established).remote(u"127.0.0.1"_s, 51000)
                    .cookie(101),
                tcpEntry(5432, 812).v6().local(u"::1"_s, 5432).remote(u"::1"_s, 51001)
                    .tcp(TcpState::established).process(u"postgres"_s).cookie(102),
                udpEntry(53, 7).process(u"dns"_s)};
    }

    std::shared_ptr<FakeScanner::State> fake;
    std::unique_ptr<PortsController> controller;
    QStringList notifications;
};

class ExportFlowTest : public PageFlowTest {
protected:
    void SetUp() override
    {
        // The base must run first, as it creates the controller handed to the flow.
        PageFlowTest::SetUp();
        flow.setController(controller.get());
        QObject::connect(&flow, &ExportFlow::notificationRequested,
                         [this](const QString& text) { notifications.append(text); });
    }

    QByteArray saved(const QString& name) const
    {
        // A file that cannot be opened gives an empty array, so a missing file fails a comparison
        // with a real document instead of crashing the test.
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Returns at once if an older notice is still in the list, so clear the list before waiting
    // for a second save.
    bool notified() { return test::waitFor([&] { return !notifications.isEmpty(); }); }

    QTemporaryDir dir;
    // Destroyed before the folder and before the base's controller and notices, so neither the
    // controller pointer nor the connected lambda outlives what it uses.
    ExportFlow flow;
};

TEST(ExportTarget, TheNameOrTheChosenTypeDecidesTheFormat)
{
    // A csv or json extension decides, in any letter case, even against the filter: ports.JSON
    // with filter 0 is JSON. Otherwise filter 1 means JSON, and 0 or the unknown 7 means CSV. The
    // suffix is added only when the file name has none: ports.txt keeps its name, and the dot in
    // the folder my.dir does not count.
    const struct {
        QString chosen;
        int filter;
        QString path;
        ExportFormat format;
    } cases[] = {
        {u"/t/ports.csv"_s, 1, u"/t/ports.csv"_s, ExportFormat::csv},
        {u"/t/ports.JSON"_s, 0, u"/t/ports.JSON"_s, ExportFormat::json},
        {u"/t/ports"_s, 0, u"/t/ports.csv"_s, ExportFormat::csv},
        {u"/t/ports"_s, 1, u"/t/ports.json"_s, ExportFormat::json},
        {u"/t/ports.txt"_s, 1, u"/t/ports.txt"_s, ExportFormat::json},
        {u"/t/ports.tsv"_s, 0, u"/t/ports.tsv"_s, ExportFormat::csv},
        {u"/t/my.dir/ports"_s, 7, u"/t/my.dir/ports.csv"_s, ExportFormat::csv},
    };
    for (const auto& c : cases) {
        const auto [path, format] = ExportFlow::target(c.chosen, c.filter);
        EXPECT_EQ(path, c.path) << c.chosen.toStdString();
        EXPECT_EQ(format, c.format) << c.chosen.toStdString();
    }
}

TEST_F(ExportFlowTest, SavesTheVisibleRowsInTheirOrder)
{
    controller->setQuery(u"postgres"_s);
    controller->sortBy(SortColumn::remote);
    controller->sortBy(SortColumn::remote);  // descending
    // Kept from before the save, to compare the file with exactly the rows that were on show.
    const PortEntryList shown = controller->visibleEntries();
    ASSERT_EQ(shown.size(), 3);

    flow.save(QUrl::fromLocalFile(dir.filePath(u"ports"_s)), 1);
    EXPECT_TRUE(flow.busy());
    ASSERT_TRUE(notified());
    EXPECT_FALSE(flow.busy());
    EXPECT_EQ(notifications, QStringList{u"Файл "_s + QDir::toNativeSeparators(dir.filePath(u"ports.json"_s))
                                         + u" сохранён, строк: 3"_s});
    // Comparing whole documents checks the order of the rows as well as their content.
    EXPECT_EQ(saved(u"ports.json"_s), exportDocument(shown, ExportFormat::json));
}

// The target cannot be replaced (it is a folder); then a write fails half-way
// (the file-size limit stands for a full disk). Each time: one notice naming
// the path and why, no file left, and the flow free for the next export.
TEST_F(ExportFlowTest, AFailureSaysSoLeavesNoFileAndFreesTheFlow)
{
    const QString folder = dir.filePath(u"ports.csv"_s);
    // A folder with the target's name keeps the file from being put in place.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"ports.csv"_s));
    flow.save(QUrl::fromLocalFile(folder), 0);
    ASSERT_TRUE(notified());
    ASSERT_EQ(notifications.size(), 1);
    // Only the start is compared; the reason after the colon is left open.
    EXPECT_TRUE(notifications[0].startsWith(u"Не удалось сохранить файл "_s + QDir::toNativeSeparators(folder) + u": "_s))
        << notifications[0].toStdString();
    EXPECT_FALSE(flow.busy());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"ports.csv"_s});

    PortEntryList many;
    // The document has to outgrow the limit of 100 * 1024 = 102400 bytes set below. With 3000
    // rows, 35 bytes a row are enough: 105000.
    for (quint16 port = 1; port <= 3000; ++port)
        many.append(tcpEntry(port, 812).process(u"postgres"_s, u"/usr/lib/postgresql/15/bin/postgres"_s));
    controller->refresh();
    ASSERT_TRUE(fake->completeScan(many));
    ASSERT_TRUE(test::waitFor([&] { return controller->visibleEntries().size() == many.size(); }));
    // Skipping leaves the test here, after the folder case has already been checked.
    if (!test::FileSizeLimit::supported)
        GTEST_SKIP() << "the rest needs a file size limit, which this system has not";
    notifications.clear();
    {
        // The limit holds for this block only. The wait for the notice is inside it because the
        // write may still be running when save() returns.
        const test::FileSizeLimit limit(100 * 1024);
        ASSERT_TRUE(limit.set());
        flow.save(QUrl::fromLocalFile(dir.filePath(u"big.json"_s)), 1);
        ASSERT_TRUE(notified());
    }
    EXPECT_TRUE(notifications[0].startsWith(u"Не удалось сохранить файл "_s)) << notifications[0].toStdString();
    EXPECT_FALSE(flow.busy());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"ports.csv"_s});

    notifications.clear();
    // The same path now succeeds, which shows that the failed attempt left neither the flow nor
    // the target blocked.
    flow.save(QUrl::fromLocalFile(dir.filePath(u"big.json"_s)), 1);
    ASSERT_TRUE(notified());
    EXPECT_TRUE(notifications[0].endsWith(u" сохранён, строк: 3000"_s)) << notifications[0].toStdString();
}

}  // namespace
}  // namespace tavrel
