// SPDX-License-Identifier: MIT
// The history window's texts: durations, a life's row and details, the
// offered spans and the moments a user types.
#include <gtest/gtest.h>

#include <QDateTime>

#include "fake_scanner.h"
#include "history_window/history_range.h"
#include "history_window/life_texts.h"
#include "qstring_printer.h"
#include "query/traffic_text.h"

namespace tavrel::history {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in LifeField's own
// namespace. Without it a failed list comparison would dump raw bytes. The flag that the command
// line's field sets below is not printed, so two fields that differ only there look the same in a
// failure message.
void PrintTo(const LifeField& field, std::ostream* out)
{
    *out << field.label.toStdString() << ": " << field.value.toStdString();
}
}  // namespace tavrel::history

using namespace tavrel;
using namespace tavrel::history;
using namespace tavrel::test;

namespace {

// Moscow's offset, fixed: the texts must not depend on the machine's zone.
const QTimeZone moscow(3 * 3600);

// The string must end in "Z": Qt reads an ISO text without an offset as the machine's local time,
// and the expected values would then shift from one machine to another.
qint64 at(const char* isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toMSecsSinceEpoch();
}

// The expected text is UTF-16 because the unit names are Cyrillic; QString::fromUtf16 takes it
// without any conversion through a narrow encoding.
struct DurationCase {
    qint64 ms;
    const char16_t* text;
};

class Durations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Durations, NameTheTwoLargestUnits)
{
    EXPECT_EQ(durationText(GetParam().ms), QString::fromUtf16(GetParam().text));
}

// Values are cut, not rounded: 59'999 ms is still 59 с. A second unit of zero is left out, so
// 60'000 ms is just "1 мин", and only the neighbouring unit may follow: two days, three hours and
// 59 seconds lose the seconds. A negative duration reads as a dash. 400LL keeps the product,
// 34'560'000'000, from overflowing int.
INSTANTIATE_TEST_SUITE_P(
    LifeTexts, Durations,
    ::testing::Values(DurationCase{0, u"0 с"}, DurationCase{3'400, u"3 с"}, DurationCase{59'999, u"59 с"},
                      DurationCase{60'000, u"1 мин"}, DurationCase{125'000, u"2 мин 5 с"},
                      DurationCase{3'600'000, u"1 ч"}, DurationCase{3'840'000, u"1 ч 4 мин"},
                      // Seconds under an hour's minutes are not shown.
                      DurationCase{3'845'000, u"1 ч 4 мин"}, DurationCase{86'400'000, u"1 д"},
                      DurationCase{2 * 86'400'000 + 3 * 3'600'000 + 59'000, u"2 д 3 ч"},
                      DurationCase{400LL * 86'400'000, u"400 д"}, DurationCase{-1, u"—"}));

// A life with each optional part filled in, shared by the row test and the details test. The local
// address is not set here; both tests expect the builder's 127.0.0.1.
SocketLife closedConnection()
{
    const PortEntryPtr entry = tcpEntry(51000, 4242)
                                   .tcp(TcpState::established)
                                   .remote(QStringLiteral("10.0.0.7"), 443)
                                   .process(QStringLiteral("curl"), QStringLiteral("/usr/bin/curl"))
                                   .startTime(1234);
    SocketLife life = lifeOf(*entry, at("2026-12-16T06:41:07Z"));
    // 125 seconds after the opening, which the tests expect as "2 мин 5 с".
    life.closedAt = at("2026-12-16T06:43:12Z");
    life.closeSeen = CloseSeen::kernelNotice;
    life.bytesReceived = 1'000'000;
    life.bytesSent = 512;
    life.user = QStringLiteral("vesk");
    life.commandLine = QStringLiteral("curl https://example.test");
    // Two services, so that the separator in the joined text is checked too.
    life.services = {QStringLiteral("a.service"), QStringLiteral("b.service")};
    return life;
}

// The opposite case: no closing time, path, command line, user, services or byte counts are set,
// so the tests can see what stands in for each. The address is IPv6, which has to be drawn in
// brackets before the port.
SocketLife openListener()
{
    const PortEntryPtr entry = udpEntry(53, 7).v6().local(QStringLiteral("::1"), 53).process(QStringLiteral("dnsd"));
    return lifeOf(*entry, at("2026-01-02T21:05:00Z"));
}

TEST(LifeTexts, RowOfAClosedConnection)
{
    // The zone is passed in, three hours ahead of UTC: 06:41:07 becomes 09:41:07.
    const LifeRowTexts row = lifeRowTexts(closedConnection(), moscow);
    EXPECT_EQ(row.opened, QStringLiteral("16.12.2026 09:41:07"));
    EXPECT_EQ(row.closed, QStringLiteral("16.12.2026 09:43:12"));
    EXPECT_EQ(row.duration, QStringLiteral("2 мин 5 с"));
    EXPECT_EQ(row.protocol, QStringLiteral("TCP"));
    EXPECT_EQ(row.local, QStringLiteral("127.0.0.1:51000"));
    EXPECT_EQ(row.remote, QStringLiteral("10.0.0.7:443"));
    EXPECT_EQ(row.process, QStringLiteral("curl (4242)"));
    EXPECT_EQ(row.closeKind, QStringLiteral("уведомление системы"));
}

TEST(LifeTexts, ASocketWithoutAnOwnerNamesNoPid)
{
    // Pid 0 stands for no known owner here, so the name must come out alone, without "(0)" after
    // it.
    const PortEntryPtr entry = tcpEntry(8080, 0).tcp(TcpState::timeWait).process(QStringLiteral("Владелец неизвестен"));
    EXPECT_EQ(lifeRowTexts(lifeOf(*entry, 0), moscow).process, QStringLiteral("Владелец неизвестен"));
}

TEST(LifeTexts, RowOfAnOpenUdpV6Socket)
{
    const LifeRowTexts row = lifeRowTexts(openListener(), moscow);
    // Past midnight in Moscow: the local date, not UTC's.
    EXPECT_EQ(row.opened, QStringLiteral("03.01.2026 00:05:00"));
    EXPECT_EQ(row.closed, QStringLiteral("открыт"));
    // An open life has no duration yet; the time elapsed so far is not shown in its place.
    EXPECT_EQ(row.duration, QStringLiteral("—"));
    EXPECT_EQ(row.protocol, QStringLiteral("UDPv6"));
    EXPECT_EQ(row.local, QStringLiteral("[::1]:53"));
    EXPECT_EQ(row.remote, QStringLiteral("—"));
    EXPECT_EQ(row.process, QStringLiteral("dnsd (7)"));
    // Empty in the row, while the details show a dash for the same absent value.
    EXPECT_EQ(row.closeKind, QString());
}

struct CloseKindCase {
    CloseSeen seen;
    const char16_t* text;
};

class CloseKinds : public ::testing::TestWithParam<CloseKindCase> {};

TEST_P(CloseKinds, ReadAsAPersonSaysThem)
{
    EXPECT_EQ(closeSeenText(GetParam().seen), QString::fromUtf16(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(LifeTexts, CloseKinds,
                         ::testing::Values(CloseKindCase{CloseSeen::scan, u"при сканировании"},
                                           CloseKindCase{CloseSeen::kernelNotice, u"уведомление системы"},
                                           CloseKindCase{CloseSeen::programEnded, u"программа завершилась"}));

// A label that is not in the list gives a marker with the label in it, not an empty string or a
// dash. A missing field therefore cannot pass for an absent value, and the failure names it. The
// first match wins.
QString fieldValue(const QList<LifeField>& fields, const QString& label)
{
    for (const LifeField& field : fields) {
        if (field.label == label)
            return field.value;
    }
    return QStringLiteral("<no %1>").arg(label);
}

TEST(LifeTexts, DetailsNameEveryFieldOfAClosedConnection)
{
    const QList<LifeField> fields = lifeFields(closedConnection(), moscow);
    // The order counts as well as the content, since the lists are compared element by element.
    // The state and the byte counts are built with the program's own functions, so this test fixes
    // where they stand and how they are joined, not their wording.
    const QList<LifeField> expected = {
        {QStringLiteral("Протокол"), QStringLiteral("TCP")},
        {QStringLiteral("Локальный адрес"), QStringLiteral("127.0.0.1:51000")},
        {QStringLiteral("Удалённый адрес"), QStringLiteral("10.0.0.7:443")},
        {QStringLiteral("Открыт"), QStringLiteral("16.12.2026 09:41:07")},
        {QStringLiteral("Закрыт"), QStringLiteral("16.12.2026 09:43:12")},
        {QStringLiteral("Длительность"), QStringLiteral("2 мин 5 с")},
        {QStringLiteral("Как замечено закрытие"), QStringLiteral("уведомление системы")},
        {QStringLiteral("Состояние"), label(TcpState::established)},
        {QStringLiteral("Процесс"), QStringLiteral("curl")},
        {QStringLiteral("PID"), QStringLiteral("4242")},
        {QStringLiteral("Путь"), QStringLiteral("/usr/bin/curl")},
        {QStringLiteral("Командная строка"), QStringLiteral("curl https://example.test"), true},
        {QStringLiteral("Пользователь"), QStringLiteral("vesk")},
        {QStringLiteral("Службы"), QStringLiteral("a.service, b.service")},
        // The details panel's form of a connection's counts.
        {QStringLiteral("Получено"), byteSizeText(1'000'000) + QStringLiteral(" (") + exactByteText(1'000'000) + u')'},
        {QStringLiteral("Отправлено"), byteSizeText(512) + QStringLiteral(" (") + exactByteText(512) + u')'},
    };
    EXPECT_EQ(fields, expected);
}

TEST(LifeTexts, DetailsOfAnOpenLifeShowDashesForWhatIsAbsent)
{
    const QList<LifeField> fields = lifeFields(openListener(), moscow);
    // Only the closing time has words of its own for an open life; the other labels must all give
    // a dash.
    for (const char16_t* label : {u"Закрыт", u"Как замечено закрытие", u"Путь", u"Командная строка",
                                  u"Пользователь", u"Службы", u"Получено", u"Отправлено", u"Длительность"}) {
        const QString name = QString::fromUtf16(label);
        const QString expected = name == QStringLiteral("Закрыт") ? QStringLiteral("открыт") : QStringLiteral("—");
        EXPECT_EQ(fieldValue(fields, name), expected) << name.toStdString();
    }
}

TEST(HistoryRange, SpansReachBackFromNow)
{
    const qint64 now = at("2026-12-16T06:00:00Z");
    // The order matters beyond this test: the history window's tests pick chips by position,
    // spanChip0 for "15 мин" and spanChip4 for "всё".
    EXPECT_EQ(spanLabels(), QStringList({QStringLiteral("15 мин"), QStringLiteral("1 ч"), QStringLiteral("24 ч"),
                                         QStringLiteral("7 дней"), QStringLiteral("всё")}));
    EXPECT_EQ(spanStart(RecentSpan::quarterHour, now), at("2026-12-16T05:45:00Z"));
    EXPECT_EQ(spanStart(RecentSpan::hour, now), at("2026-12-16T05:00:00Z"));
    EXPECT_EQ(spanStart(RecentSpan::day, now), at("2026-12-15T06:00:00Z"));
    EXPECT_EQ(spanStart(RecentSpan::week, now), at("2026-12-09T06:00:00Z"));
    // The whole history has no lower bound, so the result is empty rather than zero or some very
    // early moment.
    EXPECT_EQ(spanStart(RecentSpan::all, now), std::nullopt);
}

// An empty utc means that the text must be refused.
struct TypedCase {
    const char* text;
    std::optional<const char*> utc;
};

class TypedMoments : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedMoments, AreReadInTheLocalZone)
{
    // The inner value is read only when there is one; a refused text has no moment to convert.
    const std::optional<qint64> expected = GetParam().utc ? std::optional(at(*GetParam().utc)) : std::nullopt;
    EXPECT_EQ(parseTypedMoment(QString::fromUtf8(GetParam().text), moscow), expected) << GetParam().text;
}

// Spaces around the text are ignored, but the form is strict: two-digit hours, no seconds, no ISO
// order, and a date and time that exist, so 31 February and 24:00 are refused. Midnight on 1
// January in Moscow is 21:00 UTC on 31 December, so the year changes as well.
INSTANTIATE_TEST_SUITE_P(
    HistoryRange, TypedMoments,
    ::testing::Values(TypedCase{"16.12.2026 09:41", "2026-12-16T06:41:00Z"},
                      TypedCase{"  01.01.2027 00:00 ", "2026-12-31T21:00:00Z"},
                      TypedCase{"", std::nullopt}, TypedCase{"16.12.2026", std::nullopt},
                      TypedCase{"16.12.2026 9:41", std::nullopt}, TypedCase{"31.02.2026 10:00", std::nullopt},
                      TypedCase{"16.12.2026 24:00", std::nullopt}, TypedCase{"2026-12-16 09:41", std::nullopt},
                      TypedCase{"16.12.2026 09:41:30", std::nullopt}, TypedCase{"16.12.2026 09:4x", std::nullopt}));

// The moment lies on a whole minute on purpose of the comparison: the text carries no seconds, so
// any others would be lost on the way back.
TEST(HistoryRange, AMomentWrittenOutReadsBackAsTheSameMinute)
{
    const qint64 moment = at("2026-12-16T06:41:00Z");
    EXPECT_EQ(typedMomentText(moment, moscow), QStringLiteral("16.12.2026 09:41"));
    EXPECT_EQ(parseTypedMoment(typedMomentText(moment, moscow), moscow), moment);
}

}  // namespace
