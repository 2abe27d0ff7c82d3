// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QTest>
#include <QUrl>

#include <optional>

#include "details_panel/file_revealer.h"
#include "qstring_printer.h"
#include "fake_scanner.h"
#include "recording_launcher.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

// Paths that a shell or a naive split would mangle.
const QString awkwardPaths[] = {
    QStringLiteral("C:\\Program Files\\My App\\app.exe"),
    QStringLiteral("C:\\Tools\\say \"hi\" & run\\x.exe"),
    QStringLiteral("C:\\Программы\\Сервер портов\\сервер.exe"),
    QStringLiteral("C:\\dir;rm -rf ~\\$(whoami)\\`id`.exe"),
};

// "#", "?" and "%20" have a meaning of their own in a URI. Unless they are percent-encoded, "#"
// would start a fragment, "?" a query, and "%20" would come back as a space.
const QString awkwardUnixPaths[] = {
    QStringLiteral("/opt/My App/bin/app"),
    QStringLiteral("/opt/say \"hi\" & 'run'/x"),
    QStringLiteral("/home/пользователь/Сервер портов/сервер"),
    QStringLiteral("/tmp/a;rm -rf ~/$(whoami)/`id`#%20?"),
};

}  // namespace

TEST(FileRevealer, ExplorerGetsSelectAndThePathAsTwoArguments)
{
    for (const QString& path : awkwardPaths) {
        SCOPED_TRACE(path.toStdString());
        // A new launcher for each path keeps the counts below at one.
        auto launcher = std::make_shared<RecordingLauncher>();
        FileRevealer(launcher, FileRevealer::Style::explorer).reveal(path);
        ASSERT_EQ(launcher->starts.size(), 1);
        EXPECT_EQ(launcher->starts[0].program, "explorer.exe");
        // The path is an argument of its own and carries no added quotes, because the launcher
        // gets a list and not a command line. The outer parentheses keep the comma inside the
        // braces from splitting the macro's arguments.
        EXPECT_EQ(launcher->starts[0].arguments, (QStringList{"/select,", path}));
        EXPECT_TRUE(launcher->shownUris.isEmpty());
    }
}

TEST(FileRevealer, FileManagerGetsTheFileUri)
{
    for (const QString& path : awkwardUnixPaths) {
        SCOPED_TRACE(path.toStdString());
        auto launcher = std::make_shared<RecordingLauncher>();
        FileRevealer(launcher, FileRevealer::Style::freedesktop).reveal(path);
        ASSERT_EQ(launcher->shownUris.size(), 1);
        // Strict mode makes a badly encoded URI invalid, where the default tolerant mode would
        // repair it and hide the mistake.
        const QUrl uri(launcher->shownUris[0], QUrl::StrictMode);
        ASSERT_TRUE(uri.isValid());
        EXPECT_EQ(uri.scheme(), "file");
        EXPECT_EQ(uri.toLocalFile(), path);
        // A positive answer must not lead to the fallback, so the empty start list is checked
        // after it.
        launcher->answer(true);
        EXPECT_TRUE(launcher->starts.isEmpty());
    }
}

TEST(FileRevealer, NoFileManagerOpensTheFolderAsOneArgument)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the freedesktop style over Unix paths; Windows resolves them against its current drive";
#endif
    for (const QString& path : awkwardUnixPaths) {
        SCOPED_TRACE(path.toStdString());
        auto launcher = std::make_shared<RecordingLauncher>();
        {
            // The answer may come after the panel, and its revealer, are gone.
            FileRevealer revealer(launcher, FileRevealer::Style::freedesktop);
            revealer.reveal(path);
        }
        // The fallback has to wait for the answer; starting it at once could open two windows.
        EXPECT_TRUE(launcher->starts.isEmpty());
        launcher->answer(false);
        ASSERT_EQ(launcher->starts.size(), 1);
        EXPECT_EQ(launcher->starts[0].program, "xdg-open");
        // The folder is passed because xdg-open would open the file itself. For "/opt/My
        // App/bin/app" the text before the last slash is "/opt/My App/bin", spaces included and
        // still one argument.
        EXPECT_EQ(launcher->starts[0].arguments, QStringList{path.left(path.lastIndexOf(u'/'))});
        // reveal got no callback here, so the run ends with no one to tell.
        launcher->finishRuns(true);
    }
}

// Explorer is judged by its start alone. The freedesktop way has up to two steps: the file
// manager's answer and, if that is negative, the end of xdg-open. In the "nothing took it" row
// both fail, and the callback gets false.
TEST(FileRevealer, TellsWhetherAFileManagerTookThePath)
{
    enum class Answer { none, shown, notShown };
    const struct {
        const char* what;
        FileRevealer::Style style;
        bool startSucceeds;
        Answer fileManager;    // the D-Bus file manager's answer
        // Empty means that the row expects no xdg-open run, which differs from a run that failed.
        std::optional<bool> opener;  // how xdg-open ended, when it was started
        bool shown;
    } cases[] = {
        {"Explorer started", FileRevealer::Style::explorer, true, Answer::none, std::nullopt, true},
        {"Explorer not started", FileRevealer::Style::explorer, false, Answer::none, std::nullopt, false},
        {"file manager showed it", FileRevealer::Style::freedesktop, true, Answer::shown, std::nullopt, true},
        {"xdg-open opened the folder", FileRevealer::Style::freedesktop, true, Answer::notShown, true, true},
        {"nothing took it", FileRevealer::Style::freedesktop, true, Answer::notShown, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto launcher = std::make_shared<RecordingLauncher>();
        // Set before reveal, because Explorer is started inside that call.
        launcher->startsSucceed = c.startSucceeds;
        std::optional<bool> told;
        FileRevealer(launcher, c.style).reveal(QStringLiteral("/opt/app/bin/app"), [&told](bool shown) {
            // The callback may run once; a second call would find told already filled.
            EXPECT_FALSE(told.has_value()) << "told twice";
            told = shown;
        });
        // The Explorer rows skip both steps below, so for them the callback must have run before
        // reveal returned.
        if (c.fileManager != Answer::none) {
            EXPECT_FALSE(told.has_value()) << "told before the file manager answered";
            launcher->answer(c.fileManager == Answer::shown);
        }
        if (c.opener) {
            EXPECT_FALSE(told.has_value()) << "told before the opener ended";
            launcher->finishRuns(*c.opener);
        }
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(*told, c.shown);
    }
}

TEST(FileRevealer, EmptyPathStartsNothing)
{
    for (auto style : {FileRevealer::Style::explorer, FileRevealer::Style::freedesktop}) {
        auto launcher = std::make_shared<RecordingLauncher>();
        std::optional<bool> told;
        FileRevealer(launcher, style).reveal(QString(), [&told](bool shown) { told = shown; });
        EXPECT_TRUE(launcher->starts.isEmpty());
        EXPECT_TRUE(launcher->shownUris.isEmpty());
        // An optional is compared, so a callback that was not called fails as well: empty is not
        // equal to false.
        EXPECT_EQ(told, std::optional(false));
    }
}

TEST(SystemLauncher, AWatchedStartSucceedsByStatusZeroOrByStillRunning)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the cases run Unix programs (sh, sleep)";
#endif
    // In the "killed" row "$$" is the shell's own pid, so it ends by a signal and not with a
    // status. "sleep 30" would end with status 0 too, so its row shows the answer for a running
    // program just when that comes within the 30 seconds.
    const struct {
        const char* what;
        QString program;
        QStringList arguments;
        bool succeeded;
    } cases[] = {
        {"exit status 0", QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, true},
        {"exit status 3, as xdg-open without a handler", QStringLiteral("sh"),
         {QStringLiteral("-c"), QStringLiteral("exit 3")}, false},
        {"killed", QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}, false},
        {"no such program", QStringLiteral("/nonexistent/tavrel-opener"), {}, false},
        {"still running: it waits for what it opened", QStringLiteral("sleep"), {QStringLiteral("30")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<bool> told;
        int calls = 0;
        // The launcher is a temporary that is gone at the end of this statement, so the answer
        // must not depend on it living on.
        SystemLauncher().startWatched(c.program, c.arguments, [&](bool succeeded) {
            ++calls;
            told = succeeded;
        });
        ASSERT_TRUE(waitFor([&] { return told.has_value(); }));
        EXPECT_EQ(*told, c.succeeded);
        QTest::qWait(50);  // a late end or grace tick must not tell again
        EXPECT_EQ(calls, 1);
    }
}
