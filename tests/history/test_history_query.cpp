// SPDX-License-Identifier: MIT
// Reading the history: each filter alone over one fixed set of lives, the
// table's search rule, and pages by keyset that neither skip nor repeat.
#include <gtest/gtest.h>

#include <set>

#include "fake_scanner.h"
#include "history/history_database.h"
#include "history/history_query.h"
#include "history/life_recorder.h"
#include "history_fixture.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;

namespace {

// Lives named by their local port:
//   80   nginx pid 10 (start 1000), open 1000..2000
//   443  nginx pid 10 (start 1000), open 1500..
//   5000 client pid 20 (start 2000), a connection to 10.0.0.7:80, 2500..3000
//   53   UDP, resolved pid 30, 3500..
//   8080 Пример pid 10 (start 5000: pid 10 again, another process), 4000..4500
class HistoryQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PortEntryPtr web = tcpEntry(80, 10).process(QStringLiteral("nginx")).startTime(1000);
        const PortEntryPtr tls = tcpEntry(443, 10).process(QStringLiteral("nginx")).startTime(1000);
        const PortEntryPtr client = tcpEntry(5000, 20)
                                        .tcp(TcpState::established)
                                        .remote(QStringLiteral("10.0.0.7"), 80)
                                        .process(QStringLiteral("client"), QStringLiteral("/usr/bin/client"))
                                        .startTime(2000);
        const PortEntryPtr dns = udpEntry(53, 30).process(QStringLiteral("resolved"));
        const PortEntryPtr reused = tcpEntry(8080, 10).process(QStringLiteral("Пример")).startTime(5000);
        LifeRecorder recorder(m_db);
        recorder.write(batchAt(1000, {web}, {}, {}), false);
        recorder.write(batchAt(1500, {tls}, {}, {}), false);
        recorder.write(batchAt(2000, {}, {web}, {}), false);
        recorder.write(batchAt(2500, {client}, {}, {}), false);
        recorder.write(batchAt(3000, {}, {client}, {}), false);
        recorder.write(batchAt(3500, {dns}, {}, {}), false);
        recorder.write(batchAt(4000, {reused}, {}, {}), false);
        recorder.write(batchAt(4500, {}, {reused}, {}), false);
    }

    std::vector<int> ports(const HistoryFilter& filter)
    {
        std::vector<int> found;
        for (const SocketLife& life : queryHistory(m_db, filter, 100).lives)
            found.push_back(life.localPort);
        return found;
    }

    HistoryFile m_file;
    HistoryDatabase m_db{m_file.path()};
};

struct FilterCase {
    const char* name;
    HistoryFilter filter;
    std::vector<int> ports;  // newest first
};

void PrintTo(const FilterCase& filterCase, std::ostream* out)
{
    *out << filterCase.name;
}

class HistoryFilters : public HistoryQuery, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(HistoryFilters, FindTheirLivesNewestFirst)
{
    EXPECT_EQ(ports(GetParam().filter), GetParam().ports);
}

INSTANTIATE_TEST_SUITE_P(
    EachAlone, HistoryFilters,
    ::testing::Values(
        FilterCase{"none", {}, {8080, 53, 5000, 443, 80}},
        // A port matches on either side: the client's connection went to 80.
        FilterCase{"port", {.port = 80}, {5000, 80}},
        FilterCase{"portNowhere", {.port = 9}, {}},
        // Overlap: open at some moment of the range; the ends count.
        FilterCase{"sinceAfterAClose", {.since = 2001}, {8080, 53, 5000, 443}},
        FilterCase{"sinceAtAClose", {.since = 2000}, {8080, 53, 5000, 443, 80}},
        FilterCase{"untilBeforeAnOpen", {.until = 1499}, {80}},
        FilterCase{"window", {.since = 2600, .until = 3600}, {53, 5000, 443}},
        FilterCase{"pidAcrossProcesses", {.pid = 10}, {8080, 443, 80}},
        FilterCase{"oneProcess", {.pid = 10, .processStartTime = 1000}, {443, 80}},
        FilterCase{"name", {.processName = QStringLiteral("nginx")}, {443, 80}},
        // The table's search: a substring of the search text in any case.
        FilterCase{"textOfAPath", {.text = QStringLiteral("  /USR/BIN/cli ")}, {5000}},
        FilterCase{"textOfCyrillicInAnotherCase", {.text = QStringLiteral("ПРИМ")}, {8080}},
        FilterCase{"textOfAProtocol", {.text = QStringLiteral("udp")}, {53}},
        FilterCase{"textOfAnEndpoint", {.text = QStringLiteral("10.0.0.7:80")}, {5000}},
        FilterCase{"textWithWildcardsIsLiteral", {.text = QStringLiteral("%")}, {}},
        FilterCase{"textAndPort", {.port = 80, .text = QStringLiteral("nginx")}, {80}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST_F(HistoryQuery, TheCloseAndItsKindAreRead)
{
    const std::vector<SocketLife> lives = queryHistory(m_db, {.port = 80}, 10).lives;
    ASSERT_EQ(lives.size(), 2u);
    EXPECT_EQ(lives[1].closedAt, 2000);
    EXPECT_EQ(lives[1].closeSeen, CloseSeen::scan);
    EXPECT_EQ(lives[0].remotePort, 80);
    EXPECT_EQ(lives[0].state, TcpState::established);
}

}  // namespace

// Many lives opened in the same millisecond: the row id orders them, so a
// page boundary between equal times neither skips nor repeats one.
struct PageCase {
    int pageSize;
    QString text;
};

void PrintTo(const PageCase& pageCase, std::ostream* out)
{
    *out << "pages of " << pageCase.pageSize << " searching \"" << pageCase.text.toStdString() << '"';
}

class HistoryPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(HistoryPages, CoverEveryLifeOnceInOrder)
{
    HistoryFile file;
    HistoryDatabase db(file.path());
    LifeRecorder recorder(db);
    for (int batch = 0; batch < 7; ++batch) {
        PortEntryList opened;
        for (int i = 0; i < 13; ++i)
            opened.append(tcpEntry(quint16(1000 + batch * 13 + i), quint32(i % 2 ? 1 : 2))
                              .process(i % 2 ? QStringLiteral("odd") : QStringLiteral("even")));
        recorder.write(batchAt(1000 + batch / 2, opened, {}, {}), false);  // pairs of batches share a time
    }
    HistoryFilter filter;
    filter.text = GetParam().text;
    std::vector<qint64> ids;
    std::optional<PageCursor> cursor;
    int pages = 0;
    do {
        const HistoryPage page = queryHistory(db, filter, GetParam().pageSize, cursor);
        EXPECT_LE(int(page.lives.size()), GetParam().pageSize);
        EXPECT_FALSE(page.lives.empty()) << "a cursor led to an empty page";
        for (const SocketLife& life : page.lives)
            ids.push_back(life.id);
        cursor = page.next;
        ASSERT_LT(++pages, 200);
    } while (cursor);
    const std::size_t expected = GetParam().text.isEmpty() ? 91 : 42;  // 7 × 6 odd ones
    EXPECT_EQ(ids.size(), expected);
    EXPECT_EQ(std::set<qint64>(ids.begin(), ids.end()).size(), ids.size());
    // Newest first: by time, then by id, both descending.
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, HistoryPages,
                         ::testing::Values(PageCase{1, {}}, PageCase{10, {}}, PageCase{13, {}}, PageCase{91, {}},
                                           PageCase{500, {}}, PageCase{5, QStringLiteral("ODD")},
                                           PageCase{42, QStringLiteral("odd")}));
