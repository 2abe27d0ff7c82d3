// SPDX-License-Identifier: MIT
// The texts of the history's command line: the moments a user names, and the
// lives written as TSV, CSV and JSON with the export's field names.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fake_scanner.h"
#include "history/history_time.h"
#include "history/life_document.h"

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;

namespace {

// 2026-01-31T12:00:00Z
constexpr qint64 now = 1769860800000LL;
// An offset of 10800 seconds with no daylight saving, so the local times expected below are the
// same whatever zone the machine is in.
const QTimeZone plusThree(3 * 3600);

struct TimeCase {
    const char* text;
    // Empty when the text must be refused.
    std::optional<qint64> moment;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TimeCase. Without it a case would be printed as the raw bytes of the struct.
void PrintTo(const TimeCase& timeCase, std::ostream* out)
{
    *out << '"' << timeCase.text << '"';
}

class HistoryTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(HistoryTime, NamesItsMomentOrNone)
{
    // An empty optional equals only another empty one, so a refused text and a wrong moment both
    // fail here.
    EXPECT_EQ(parseHistoryTime(QString::fromUtf8(GetParam().text), now, plusThree), GetParam().moment)
        << GetParam().text;
}

// A bare date means midnight in the zone: 2026-01-31T00:00+03:00 is 21:00 UTC the day before, 15
// hours ahead of noon. The long count of days fits in 64 bits by itself but not once multiplied by
// 86400000, so it must give no moment rather than a wrapped one.
INSTANTIATE_TEST_SUITE_P(
    Texts, HistoryTime,
    ::testing::Values(TimeCase{"-1h", now - 3600000}, TimeCase{"-30m", now - 1800000},
                      TimeCase{"-7d", now - 7 * 86400000LL}, TimeCase{"-45s", now - 45000},
                      TimeCase{" -2h ", now - 7200000},
                      // Local time is the zone's: 15:00 at +03:00 is noon UTC.
                      TimeCase{"2026-01-31T15:00", now}, TimeCase{"2026-01-31T15:00:00", now},
                      TimeCase{"2026-01-31T12:00:00Z", now}, TimeCase{"2026-01-31T13:00:00+01:00", now},
                      TimeCase{"2026-01-31", now - 15 * 3600000LL},
                      TimeCase{"-1", std::nullopt}, TimeCase{"-h", std::nullopt}, TimeCase{"1h", std::nullopt},
                      TimeCase{"-1w", std::nullopt}, TimeCase{"--1h", std::nullopt},
                      TimeCase{"-99999999999999999d", std::nullopt}, TimeCase{"yesterday", std::nullopt},
                      TimeCase{"2026-13-01T00:00", std::nullopt}, TimeCase{"", std::nullopt}));

// The life opens at `now`. The tab in the process name is also the separator of TSV, so that
// format has to escape it while JSON must give it back unchanged.
SocketLife sampleLife(bool open)
{
    SocketLife life = lifeOf(*tcpEntry(8080, 42)
                                  .tcp(TcpState::established)
                                  .v6()
                                  .local(QStringLiteral("::1"), 8080)
                                  .remote(QStringLiteral("::1"), 50000)
                                  .process(QStringLiteral("srv\tx"), QStringLiteral("/opt/srv"))
                                  .startTime(133000000000000000ULL)
                                  .build(),
                             now);
    if (!open) {
        life.closedAt = now + 1500;
        life.closeSeen = CloseSeen::scan;
    }
    return life;
}

// One document object serves both pages, since what stands between two lives depends on what was
// written before. Two lives split into one and one; a single life leaves the first page empty (1 /
// 2 is 0), and no lives leave both empty.
QByteArray documentOf(ExportFormat format, const std::vector<SocketLife>& lives)
{
    LifeDocument document(format, plusThree);
    // Two pages, as the command line writes them.
    const auto half = lives.begin() + qsizetype(lives.size() / 2);
    QByteArray out = document.begin();
    out += document.lives({lives.begin(), half});
    out += document.lives({half, lives.end()});
    out += document.end();
    return out;
}

}  // namespace

TEST(LifeDocument, JsonHasTheExportsNamesAndTimesWithTheirOffset)
{
    const QByteArray json = documentOf(ExportFormat::json, {sampleLife(false), sampleLife(true)});
    QJsonParseError error;
    const QJsonArray lives = QJsonDocument::fromJson(json, &error).array();
    // Checked before the size: a failed parse yields an empty array, and the parser's own message
    // says more than a wrong count.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << json.toStdString();
    ASSERT_EQ(lives.size(), 2);
    const QJsonObject closed = lives[0].toObject();
    EXPECT_EQ(closed[u"openedAt"].toString(), QStringLiteral("2026-01-31T15:00:00.000+03:00"));
    EXPECT_EQ(closed[u"closedAt"].toString(), QStringLiteral("2026-01-31T15:00:01.500+03:00"));
    EXPECT_EQ(closed[u"closedBy"].toString(), QStringLiteral("scan"));
    EXPECT_EQ(closed[u"protocol"].toString(), QStringLiteral("TCPv6"));
    // toInt gives 0 for a JSON string, so ports and pid pass only when written as numbers.
    EXPECT_EQ(closed[u"localPort"].toInt(), 8080);
    EXPECT_EQ(closed[u"remotePort"].toInt(), 50000);
    EXPECT_EQ(closed[u"pid"].toInt(), 42);
    EXPECT_EQ(closed[u"processName"].toString(), QStringLiteral("srv\tx"));
    EXPECT_EQ(closed[u"processPath"].toString(), QStringLiteral("/opt/srv"));
    // The key must be there with a null value: a missing key reads as undefined, for which isNull
    // is false.
    EXPECT_TRUE(closed[u"bytesReceived"].isNull());
    const QJsonObject open = lives[1].toObject();
    EXPECT_TRUE(open[u"closedAt"].isNull());
    EXPECT_TRUE(open[u"closedBy"].isNull());
    EXPECT_EQ(documentOf(ExportFormat::json, {}), QByteArray("[]\n"));
}

TEST(LifeDocument, TsvIsOneEscapedLineALifeAndCsvHasAHeader)
{
    const QByteArray tsv = documentOf(ExportFormat::tsv, {sampleLife(false), sampleLife(true)});
    // No header line, and the open life has a dash where the closed one has its time. Address and
    // port share a column, with brackets around the IPv6 address.
    EXPECT_EQ(tsv, QByteArray("2026-01-31T15:00:00.000+03:00\t2026-01-31T15:00:01.500+03:00\tTCPv6\t[::1]:8080\t"
                              "[::1]:50000\tESTABLISHED\t42\tsrv\\tx\t/opt/srv\n"
                              "2026-01-31T15:00:00.000+03:00\t\u2014\tTCPv6\t[::1]:8080\t"
                              "[::1]:50000\tESTABLISHED\t42\tsrv\\tx\t/opt/srv\n"));
    const QByteArray csv = documentOf(ExportFormat::csv, {sampleLife(true)});
    const QList<QByteArray> lines = csv.split('\n');
    // The header, one life, and the empty piece that split leaves after the last newline.
    ASSERT_EQ(lines.size(), 3);
    // The first three bytes are the UTF-8 byte order mark, and the column name follows it
    // directly.
    EXPECT_TRUE(lines[0].startsWith("\xEF\xBB\xBF\xD0\x9E\xD1\x82\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82,"));  // "Открыт,"
    // An open life leaves its closing fields empty, with no dash as in TSV; address and port are
    // columns of their own, without brackets.
    EXPECT_TRUE(lines[1].startsWith("2026-01-31T15:00:00.000+03:00,,,TCPv6,::1,8080,")) << lines[1].toStdString();
}
