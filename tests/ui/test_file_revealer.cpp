// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QUrl>

#include "details_panel/file_revealer.h"
#include "qstring_printer.h"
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
        auto launcher = std::make_shared<RecordingLauncher>();
        FileRevealer(launcher, FileRevealer::Style::explorer).reveal(path);
        ASSERT_EQ(launcher->starts.size(), 1);
        EXPECT_EQ(launcher->starts[0].program, "explorer.exe");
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
        const QUrl uri(launcher->shownUris[0], QUrl::StrictMode);
        ASSERT_TRUE(uri.isValid());
        EXPECT_EQ(uri.scheme(), "file");
        EXPECT_EQ(uri.toLocalFile(), path);
        launcher->answer(true);
        EXPECT_TRUE(launcher->starts.isEmpty());
    }
}

TEST(FileRevealer, NoFileManagerOpensTheFolderAsOneArgument)
{
    for (const QString& path : awkwardUnixPaths) {
        SCOPED_TRACE(path.toStdString());
        auto launcher = std::make_shared<RecordingLauncher>();
        {
            // The answer may come after the panel, and its revealer, are gone.
            FileRevealer revealer(launcher, FileRevealer::Style::freedesktop);
            revealer.reveal(path);
        }
        EXPECT_TRUE(launcher->starts.isEmpty());
        launcher->answer(false);
        ASSERT_EQ(launcher->starts.size(), 1);
        EXPECT_EQ(launcher->starts[0].program, "xdg-open");
        EXPECT_EQ(launcher->starts[0].arguments, QStringList{path.left(path.lastIndexOf(u'/'))});
    }
}

TEST(FileRevealer, EmptyPathStartsNothing)
{
    for (auto style : {FileRevealer::Style::explorer, FileRevealer::Style::freedesktop}) {
        auto launcher = std::make_shared<RecordingLauncher>();
        FileRevealer(launcher, style).reveal(QString());
        EXPECT_TRUE(launcher->starts.isEmpty());
        EXPECT_TRUE(launcher->shownUris.isEmpty());
    }
}
