// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDateTime>

#include <utility>

#include "home_page/home_texts.h"
#include "qstring_printer.h"

using namespace Qt::StringLiterals;

namespace tavrel {
namespace {

// Checks the Russian texts the home page shows, comparing what each text function returns with the
// full expected string, or with the part that matters. The functions are called directly with
// plain values, so no window, scanner or controller is needed and the tests share no state. Where
// a text depends on several inputs, a table or a parameterized suite pairs them with the expected
// wording. A change of wording, spacing or punctuation therefore has to be made here as well.
QDateTime localTime(int hour, int minute, int second, int msec = 0)
{
    // Without a time zone argument a QDateTime is in local time, which the UTC test below relies
    // on. The date is arbitrary: no expected text shows it.
    return QDateTime(QDate(2026, 3, 14), QTime(hour, minute, second, msec));
}

TEST(HomeTexts, ModeLineAndRightsNoticeNameTheSystem)
{
    // The notice is empty in every row but one: only Linux without elevation warns that sockets of
    // other users have hidden owners. On Windows the missing rights show in the mode line alone.
    const struct {
        HostSystem system;
        bool elevated;
        const char16_t* modeLine;
        const char16_t* notice;
    } cases[] = {
        {HostSystem::windows, true, u"Занятые порты Windows · режим администратора", u""},
        {HostSystem::windows, false, u"Занятые порты Windows · обычный режим", u""},
        {HostSystem::linuxOs, true, u"Занятые порты Linux · режим администратора", u""},
        {HostSystem::linuxOs, false, u"Занятые порты Linux · обычный режим",
         u"Без прав root владельцы сокетов других пользователей не видны"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modeLineText(c.elevated, c.system), QString::fromUtf16(c.modeLine));
        EXPECT_EQ(rightsNoticeText(c.elevated, c.system), QString::fromUtf16(c.notice));
    }
}

TEST(HomeTexts, UnreadTablesAndProcessChip)
{
    // With nothing unread the whole text is empty, so the prefix never stands alone.
    EXPECT_EQ(unreadTablesText({}), QString());
    EXPECT_EQ(unreadTablesText({u"UDP IPv6"_s}), u"не прочитано: UDP IPv6"_s);
    EXPECT_EQ(unreadTablesText({u"TCP IPv6"_s, u"UDP IPv6"_s}), u"не прочитано: TCP IPv6, UDP IPv6"_s);
    EXPECT_EQ(processChipText(u"python3.11"_s, 4242), u"python3.11 (PID 4242)"_s);
}

TEST(HomeTexts, CloseConnectionTexts)
{
    // Only the fields the question is built from are filled in. The local end comes before the
    // arrow and the remote end after it.
    PortEntry entry;
    entry.localAddress = u"127.0.0.1"_s;
    entry.localPort = 5432;
    entry.remoteAddress = u"127.0.0.1"_s;
    entry.remotePort = 51000;
    entry.state = TcpState::established;
    entry.pid = 812;
    entry.processName = u"postgres"_s;
    EXPECT_EQ(closeConnectionTitle(), u"Разорвать соединение?"_s);
    EXPECT_EQ(closeConnectionQuestionText(entry),
              u"Соединение 127.0.0.1:5432 → 127.0.0.1:51000 процесса postgres (PID 812) будет разорвано.\n"
              u"Сам процесс продолжит работу."_s);
    // The flag and the addresses change together. Brackets keep the colons of an IPv6 address
    // apart from the one before the port, as in [::1]:5432. Comparing the start is enough, since
    // the rest of the sentence was checked above.
    entry.isIpV6 = true;
    entry.localAddress = entry.remoteAddress = u"::1"_s;
    EXPECT_TRUE(closeConnectionQuestionText(entry).startsWith(u"Соединение [::1]:5432 → [::1]:51000 "_s));

    using native::CloseOutcome;
    // Only accessDenied is listed with different texts for the two systems: Windows asks for
    // administrator rights, Linux for root. A closed connection reads the same on both.
    const struct {
        CloseOutcome outcome;
        HostSystem system;
        const char16_t* text;
    } cases[] = {
        {CloseOutcome::closed, HostSystem::windows, u"Соединение разорвано"},
        {CloseOutcome::closed, HostSystem::linuxOs, u"Соединение разорвано"},
        {CloseOutcome::accessDenied, HostSystem::windows,
         u"Не удалось разорвать соединение: нужны права администратора."},
        {CloseOutcome::accessDenied, HostSystem::linuxOs, u"Не удалось разорвать соединение: нужны права root."},
        {CloseOutcome::notFound, HostSystem::linuxOs, u"Не удалось разорвать соединение: соединение уже закрыто."},
        {CloseOutcome::notSupported, HostSystem::windows,
         u"Не удалось разорвать соединение: система не поддерживает разрыв этого соединения."},
    };
    // The outcome is printed as a number, so a failure tells which row of the table it came from.
    for (const auto& c : cases)
        EXPECT_EQ(closeOutcomeText(c.outcome, c.system), QString::fromUtf16(c.text)) << int(c.outcome);
}

TEST(HomeTexts, StatusCounts)
{
    EXPECT_EQ(shownText(0, 0), u"Показано: 0 из 0"_s);
    // Large counts are written without digit grouping: 34567, not 34 567.
    EXPECT_EQ(shownText(12, 34567), u"Показано: 12 из 34567"_s);
    EXPECT_EQ(protocolCountsText(0, 0), u"TCP: 0   ·   UDP: 0"_s);
    EXPECT_EQ(protocolCountsText(1200, 35), u"TCP: 1200   ·   UDP: 35"_s);
    using Cover = RecentChanges::Cover;
    EXPECT_EQ(recentChangesText(Cover::none, 0, 0), QString()) << "the first scan compares with nothing";
    // Cover::none wins over the counts: even 3 new and 1 closed give an empty text.
    EXPECT_EQ(recentChangesText(Cover::none, 3, 1), QString());
    // Once there is a scan to compare with, zeros are spelled out rather than hidden.
    EXPECT_EQ(recentChangesText(Cover::lastMinute, 0, 0), u"за минуту: новых 0 · закрыто 0"_s);
    EXPECT_EQ(recentChangesText(Cover::lastMinute, 12, 3), u"за минуту: новых 12 · закрыто 3"_s);
    EXPECT_EQ(recentChangesText(Cover::sincePrevious, 4, 2), u"с прошлого обновления: новых 4 · закрыто 2"_s);
}

struct UpdatedCase {
    const char* name;
    // An invalid QDateTime stands for no successful scan so far; the text is then empty whether or
    // not the last scan failed.
    QDateTime when;
    // Scan duration in microseconds, while the text shows whole milliseconds.
    qint64 micros;
    // Changes the wording to the last successful update, but only when there is a valid time to
    // show.
    bool lastFailed;
    const char16_t* expected;
};

class UpdatedTextTest : public ::testing::TestWithParam<UpdatedCase> {};

TEST_P(UpdatedTextTest, Formats)
{
    const UpdatedCase& c = GetParam();
    EXPECT_EQ(updatedText(c.when, c.micros, c.lastFailed), QString::fromUtf16(c.expected));
}

// Durations are cut to whole milliseconds: 900 gives 0, 12700 gives 12 and not 13, 1234567 gives
// 1234. The time of day is cut as well, so 00:00:07.999 reads 00:00:07. The case names become part
// of the test names, where googletest wants letters and digits without spaces, and each must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatedTextTest,
    ::testing::Values(
        UpdatedCase{"beforeFirstScan", QDateTime(), 0, false, u""},
        UpdatedCase{"noGoodScanAndTheLastFailed", QDateTime(), 0, true, u""},
        UpdatedCase{"underOneMillisecond", localTime(9, 5, 7), 900, false, u"Обновлено в 09:05:07 · за 0 мс"},
        UpdatedCase{"truncatedNotRounded", localTime(14, 30, 0), 12700, false, u"Обновлено в 14:30:00 · за 12 мс"},
        UpdatedCase{"justAfterMidnight", localTime(0, 0, 7, 999), 1000, false, u"Обновлено в 00:00:07 · за 1 мс"},
        UpdatedCase{"lastSecondOfDay", localTime(23, 59, 59), 1234567, false, u"Обновлено в 23:59:59 · за 1234 мс"},
        UpdatedCase{"theScansSinceFailed", localTime(10, 1, 2), 3400, true,
                    u"Последнее удачное обновление в 10:01:02 · за 3 мс"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HomeTexts, UpdatedShowsLocalTimeOfAUtcStamp)
{
    const QDateTime local = localTime(8, 15, 30);
    // The stamp is the same instant expressed in UTC, and the text must turn it back into local
    // time before formatting, giving 08:15:30 again.
    EXPECT_EQ(updatedText(local.toUTC(), 0, false), u"Обновлено в 08:15:30 · за 0 мс"_s);
}

TEST(HomeTexts, TerminateTexts)
{
    EXPECT_EQ(terminateQuestionText(u"chrome.exe"_s, 4242),
              u"chrome.exe (PID 4242) будет закрыт принудительно.\n"
              u"Несохранённые данные этого приложения будут потеряны."_s);
    // The placeholder name of a nameless process carries its pid already.
    EXPECT_EQ(terminateQuestionText(u"Неизвестно (PID 77)"_s, 77),
              u"Неизвестно (PID 77) (PID 77) будет закрыт принудительно.\n"
              u"Несохранённые данные этого приложения будут потеряны."_s);
    EXPECT_EQ(terminatedText(u"nginx"_s), u"Процесс nginx завершён"_s);
    EXPECT_EQ(terminateFailedText(u"nginx"_s),
              u"Не удалось завершить nginx. Скорее всего нужны права администратора."_s);
    // Names are taken as they are, placeholders included.
    EXPECT_EQ(terminatedText(u"%1 %2"_s), u"Процесс %1 %2 завершён"_s);
    // A name that looks like a QString::arg() marker must survive. It would be replaced if the
    // name were put in first and a later arg() call ran over the result.
    EXPECT_EQ(terminateOutcomeText(native::TerminateOutcome::notFound, u"%1"_s),
              u"Не удалось завершить %1: процесс уже завершился."_s);
}

// A process name is another user's text: a right-to-left override in it
// would make "\u202Etxt.exe" read "exe.txt". Every text naming a process
// spells such characters out.
TEST(HomeTexts, ProcessNamesAreShownWithTheirHiddenCharactersSpelledOut)
{
    const QString name = u"game\u202Etxt.exe"_s;
    PortEntry entry;
    entry.processName = name;
    entry.pid = 7;
    using native::TerminateOutcome;
    // Each text is paired with a label for the failure message. A new function that puts a process
    // name into a text belongs in this list, or its handling of hidden characters goes unchecked.
    const std::pair<const char*, QString> texts[] = {
        {"terminateQuestion", terminateQuestionText(name, 7)},
        {"terminated", terminatedText(name)},
        {"terminateFailed", terminateFailedText(name)},
        {"notFound", terminateOutcomeText(TerminateOutcome::notFound, name)},
        {"notSameProcess", terminateOutcomeText(TerminateOutcome::notSameProcess, name)},
        {"accessDenied", terminateOutcomeText(TerminateOutcome::accessDenied, name)},
        {"processChip", processChipText(name, 7)},
        {"closeQuestion", closeConnectionQuestionText(entry)},
    };
    for (const auto& [what, text] : texts) {
        // Both checks are needed: the first proves the character is spelled out, the second that
        // the raw one is not also left somewhere in the text.
        EXPECT_TRUE(text.contains(u"game⟨U+202E⟩txt.exe"_s)) << what << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QChar(0x202E))) << what;
    }
}

TEST(HomeTexts, IntervalChoices)
{
    const QList<IntervalChoice>& choices = intervalChoices();
    // Has to stop the test on failure, because the loop below indexes four elements and would read
    // past the end of a shorter list.
    ASSERT_EQ(choices.size(), 4);
    // Zero seconds goes with the caption for off. The order is checked too, since values and
    // captions are compared by index.
    const int seconds[] = {0, 2, 5, 15};
    const char16_t* captions[] = {u"Выкл", u"2 с", u"5 с", u"15 с"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(choices[i].seconds, seconds[i]);
        EXPECT_EQ(choices[i].caption, QString::fromUtf16(captions[i]));
    }
}

}  // namespace
}  // namespace tavrel
