// SPDX-License-Identifier: MIT
// The texts of traffic figures, and how the traffic columns sort.
#include <gtest/gtest.h>

#include "fake_scanner.h"
#include "query/scan_index.h"
#include "query/scan_update.h"
#include "query/traffic_text.h"
#include "query/visible_list.h"
#include "reference_texts.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {


QString spaced(const char16_t* text)
{
    return QString::fromUtf16(text).replace(u' ', QChar(0x00A0));
}

}  // namespace

TEST(TrafficText, SizesAndRatesReadAtAGlance)
{
    const struct {
        quint64 bytes;
        const char16_t* size;
    } sizes[] = {
        {0, u"0 Б"},
        {1023, u"1023 Б"},
        {1024, u"1,0 КБ"},
        {1536, u"1,5 КБ"},
        {99 * 1024 + 512, u"99,5 КБ"},  // one decimal only below 100 of a unit
        {1000000, u"977 КБ"},
        {5ull << 30, u"5,0 ГБ"},
        {3ull << 50, u"3072 ТБ"},  // the largest unit takes whatever is left
    };
    for (const auto& c : sizes)
        EXPECT_EQ(byteSizeText(c.bytes), spaced(c.size)) << c.bytes;

    const struct {
        double rate;
        const char16_t* expected;
    } rates[] = {
        {0, u"0 Б/с"},
        {-3, u"0 Б/с"},
        {512, u"512 Б/с"},
        {1023.4, u"1023 Б/с"},
        {1023.7, u"1,0 КБ/с"},  // scaled as it is rounded
        {1536, u"1,5 КБ/с"},
        {1.2 * 1024 * 1024, u"1,2 МБ/с"},
        {99.94 * 1024, u"99,9 КБ/с"},
        {99.96 * 1024, u"100 КБ/с"},
        {150 * 1024, u"150 КБ/с"},
        {1023.6 * 1024, u"1,0 МБ/с"},
        {3.0 * 1024 * 1024 * 1024, u"3,0 ГБ/с"},
        {5000.0 * 1024 * 1024 * 1024 * 1024, u"5000 ТБ/с"},
    };
    for (const auto& c : rates)
        EXPECT_EQ(byteRateText(c.rate), spaced(c.expected)) << c.rate;
    EXPECT_EQ(byteRateText(-3), spaced(u"0 Б/с"));
    EXPECT_EQ(byteRateText(2048), spaced(u"2,0 КБ/с"));
    EXPECT_EQ(exactByteText(1000000), QStringLiteral("1\u00A0000\u00A0000\u00A0Б"));
}

TEST(TrafficText, ACellSaysWhyItHasNoNumber)
{
    const struct {
        Traffic traffic;
        TrafficFigure figure;
        QString text;
    } cases[] = {
        {{.known = TrafficKnown::counted, .received = 2048, .sent = 10}, TrafficFigure::received, spaced(u"2,0 КБ")},
        {{.known = TrafficKnown::counted, .received = 2048, .sent = 10}, TrafficFigure::sent, spaced(u"10 Б")},
        // The first refresh that counted a connection has nothing to compare with.
        {{.known = TrafficKnown::counted, .received = 2048, .sent = 10}, TrafficFigure::rate, missingText},
        {{.known = TrafficKnown::counted, .rate = 512.0}, TrafficFigure::rate, spaced(u"512 Б/с")},
        {{.known = TrafficKnown::notApplicable}, TrafficFigure::received, missingText},
        {{.known = TrafficKnown::noData}, TrafficFigure::rate, QStringLiteral("нет данных")},
        {{.known = TrafficKnown::needsElevation}, TrafficFigure::sent, QStringLiteral("нужны права администратора")},
        {{.known = TrafficKnown::notAsked}, TrafficFigure::received, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trafficCellText(c.traffic, c.figure), c.text) << c.text.toStdString();
}

// Known figures order among themselves, exactly (two counts a byte apart stay
// apart); unknown ones come first ascending, so last in the descending order
// the column opens with.
TEST(TrafficOrder, KnownFiguresInOrderUnknownOnesAtTheQuietEnd)
{
    const PortEntryList entries{
        tcpEntry(1).traffic(1000001, 5, 10.0),
        tcpEntry(2).trafficUnknown(TrafficKnown::notApplicable),
        tcpEntry(3).traffic(1000000, 7, 2500.5),
        udpEntry(4).trafficUnknown(TrafficKnown::notApplicable),
        tcpEntry(5).traffic(0, 7),  // counted, no rate yet
        tcpEntry(6).trafficUnknown(TrafficKnown::noData),
    };
    const auto ports = [](const PortEntryList& list) {
        std::vector<int> out;
        for (const PortEntryPtr& e : list)
            out.push_back(e->localPort);
        return out;
    };
    EXPECT_EQ(ports(sortedEntries(entries, SortColumn::received, false)), (std::vector<int>{1, 3, 5, 2, 4, 6}));
    EXPECT_EQ(ports(sortedEntries(entries, SortColumn::received, true)), (std::vector<int>{2, 4, 6, 5, 3, 1}));
    // Equal sent counts tie, and ties keep the port order in both directions.
    EXPECT_EQ(ports(sortedEntries(entries, SortColumn::sent, false)), (std::vector<int>{3, 5, 1, 2, 4, 6}));
    EXPECT_EQ(ports(sortedEntries(entries, SortColumn::rate, false)), (std::vector<int>{3, 1, 2, 4, 5, 6}));

    const ScanIndex index(entries);
    ASSERT_TRUE(index.counts().bytesPerSecond);
    EXPECT_DOUBLE_EQ(*index.counts().bytesPerSecond, 2510.5);
}

// A scan without counts sorts its traffic columns as the port column, without
// a sort of its own; with counts, by them.
TEST(TrafficOrder, TheWorkerSortsTrafficOnlyWhenThereIsSome)
{
    const PortEntryList quiet{tcpEntry(30), tcpEntry(10), udpEntry(20)};
    ScanUpdate update = updateScan(quiet, nullptr, ViewQuery{});
    EXPECT_FALSE(update.index->anyTrafficCounted());
    EXPECT_FALSE(update.index->counts().bytesPerSecond);
    for (const SortColumn column : {SortColumn::received, SortColumn::sent, SortColumn::rate})
        EXPECT_EQ(update.orders[std::size_t(column)], update.orders[std::size_t(SortColumn::localPort)]);

    const PortEntryList busy{tcpEntry(30).traffic(5, 0), tcpEntry(10).traffic(9, 0), udpEntry(20)};
    update = updateScan(busy, nullptr, ViewQuery{});
    EXPECT_EQ(update.orders[std::size_t(SortColumn::received)], (std::vector<quint32>{2, 0, 1}));
}
