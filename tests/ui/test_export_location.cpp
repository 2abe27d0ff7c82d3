// SPDX-License-Identifier: MIT
// Where the export dialog saves: the typed name against the folder shown, the
// suffix and the format following each other, folders opened by name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include "home_page/export_location.h"
#include "home_page/home_texts.h"
#include "qstring_printer.h"

using namespace Qt::StringLiterals;

namespace tavrel {
namespace {

// Drives an ExportLocation over a temporary directory that is new for each test, so typed names
// resolve against real folders and files. The tests set its state through setFolder, openFolder,
// setFormatIndex and setFileName, then read back the name, the path and the format. accept tells
// whether saving may go ahead, and it can move the location to another folder. Folder, name and
// format are kept between calls, so the order of calls inside a test matters.
class ExportLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "sub" is made beforehand, while names such as "missing" rely on not being there. A
        // failed assertion here keeps gtest from running the test body.
        ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub"_s));
        location.setFolder(dir.path());
    }

    // Expected paths are compared as text, so they are cleaned first. cleanPath does not touch the
    // disk and so serves for files that do not exist.
    QString at(const QString& relative) const { return QDir::cleanPath(dir.filePath(relative)); }

    // Declared before location and so destroyed after it.
    QTemporaryDir dir;
    ExportLocation location;
};

// What the user does (a name typed, a format chosen, in that order) and where
// "Сохранить" writes then.
TEST_F(ExportLocationTest, TheTypedNameAndTheFormatGiveThePath)
{
    const struct {
        const char* what;
        QString typed;
        // 0 is csv and 1 is json, as the expected names in the rows show.
        int format;
        QString name;  // the name field afterwards
        QString relativePath;
        int formatAfter;
    } cases[] = {
        {"a name without a suffix takes the format's", u"ports"_s, 1, u"ports"_s, u"ports.json"_s, 1},
        {"the format replaces a .csv", u"ports.csv"_s, 1, u"ports.json"_s, u"ports.json"_s, 1},
        {"the format replaces a .JSON", u"ports.JSON"_s, 0, u"ports.csv"_s, u"ports.csv"_s, 0},
        {"another suffix stays", u"ports.txt"_s, 1, u"ports.txt"_s, u"ports.txt"_s, 1},
        {"a name inside a folder", u"sub/x.json"_s, 0, u"sub/x.csv"_s, u"sub/x.csv"_s, 0},
        {"a dotted folder is no suffix", u"sub/../my.dir/x"_s, 0, u"sub/../my.dir/x"_s, u"my.dir/x.csv"_s, 0},
        {"spaces around are no part of the name", u"  ports  "_s, 0, u"  ports  "_s, u"ports.csv"_s, 0},
    };
    for (const auto& c : cases) {
        // Starting from the other format makes the later choice a real change. For "ports.JSON"
        // with format 0 the index starts at 1, the typed suffix keeps it at 1, and the last call
        // moves it to 0 and rewrites the name to "ports.csv".
        location.setFormatIndex(c.format == 0 ? 1 : 0);
        location.setFileName(c.typed);
        location.setFormatIndex(c.format);
        EXPECT_EQ(location.fileName(), c.name) << c.what;
        // A missing suffix is added to the path alone: "ports" stays so in the field while the
        // path ends in "ports.csv".
        EXPECT_EQ(location.path(), at(c.relativePath)) << c.what;
        EXPECT_EQ(location.formatIndex(), c.formatAfter) << c.what;
    }
}

TEST_F(ExportLocationTest, ATypedSuffixChoosesTheFormat)
{
    location.setFileName(u"ports.json"_s);
    EXPECT_EQ(location.formatIndex(), 1);
    // The case of the suffix does not matter, so this moves the format back from 1 to 0.
    location.setFileName(u"ports.CSV"_s);
    EXPECT_EQ(location.formatIndex(), 0);
    location.setFileName(u"ports.tsv"_s);  // not offered: the format stays
    EXPECT_EQ(location.formatIndex(), 0);
    EXPECT_EQ(location.path(), at(u"ports.tsv"_s));
}

TEST_F(ExportLocationTest, AnotherFolderKeepsTheName)
{
    location.setFileName(u"keep.json"_s);
    // The spy is made after the name is set, so it counts just the signal of the folder change.
    QSignalSpy changed(&location, &ExportLocation::changed);
    ASSERT_TRUE(location.openFolder(u"sub"_s));
    EXPECT_EQ(location.folder(), at(u"sub"_s));
    EXPECT_EQ(location.fileName(), u"keep.json"_s);
    EXPECT_EQ(location.path(), at(u"sub/keep.json"_s));
    EXPECT_EQ(changed.size(), 1);

    location.goUp();
    EXPECT_EQ(location.folder(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(location.fileName(), u"keep.json"_s);
    // A folder that does not exist is refused, and the current one stays.
    EXPECT_FALSE(location.openFolder(u"missing"_s));
    EXPECT_EQ(location.folder(), QDir::cleanPath(dir.path()));
}

// Windows writes paths with backslashes: the folder field shows them so, and
// a folder typed so opens.
TEST_F(ExportLocationTest, TheFolderIsShownAndTypedAsTheSystemWritesIt)
{
    // On Unix toNativeSeparators returns the text unchanged, so backslashes are put to the test on
    // Windows alone.
    ASSERT_TRUE(location.openFolder(QDir::toNativeSeparators(at(u"sub"_s))));
    EXPECT_EQ(location.folder(), at(u"sub"_s));
    EXPECT_EQ(location.shownFolder(), QDir::toNativeSeparators(at(u"sub"_s)));
    location.setFileName(QDir::toNativeSeparators(at(u"sub/x.json"_s)));
    EXPECT_EQ(location.path(), at(u"sub/x.json"_s));
}

TEST_F(ExportLocationTest, APathOfItsOwnIgnoresTheFolder)
{
    const QString elsewhere = QDir::cleanPath(QDir::tempPath() + u"/elsewhere"_s);
    location.setFileName(elsewhere);
    EXPECT_EQ(location.path(), elsewhere + u".csv"_s);
    // The location itself replaces "~" with the home directory, since no shell sees this text.
    location.setFileName(u"~/ports.json"_s);
    EXPECT_EQ(location.path(), QDir::homePath() + u"/ports.json"_s);
    EXPECT_EQ(location.fileUrl(), QUrl::fromLocalFile(QDir::homePath() + u"/ports.json"_s));
}

TEST_F(ExportLocationTest, SavingIsRefusedUntilThereIsAFileToWrite)
{
    const struct {
        QString typed;
        QString problem;
    } cases[] = {
        {u""_s, exportNoNameText()},
        {u"   "_s, exportNoNameText()},
        {u"missing/ports.csv"_s, exportNoFolderText(QDir::toNativeSeparators(at(u"missing"_s)))},
        {u"ports.csv"_s, u""_s},
    };
    for (const auto& c : cases) {
        location.setFileName(c.typed);
        EXPECT_EQ(location.problem(), c.problem) << c.typed.toStdString();
        // accept must agree with problem: it refuses exactly when there is a text to show.
        EXPECT_EQ(location.accept(), c.problem.isEmpty()) << c.typed.toStdString();
    }

    // "taken" is written as taken.csv, a folder: it cannot be replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"taken.csv"_s));
    location.setFormatIndex(0);
    location.setFileName(u"taken"_s);
    // The check runs on the name with its suffix, so the text names "taken.csv" and not the typed
    // "taken".
    EXPECT_EQ(location.problem(), exportNameIsFolderText(u"taken.csv"_s));
    EXPECT_FALSE(location.accept());
}

TEST_F(ExportLocationTest, ATypedFolderOpensInsteadOfSaving)
{
    location.setFileName(u"sub/"_s);
    // False means that nothing is to be written; the location has moved into the folder and
    // emptied the name instead.
    EXPECT_FALSE(location.accept());
    EXPECT_EQ(location.folder(), at(u"sub"_s));
    EXPECT_EQ(location.fileName(), u""_s);
}

TEST_F(ExportLocationTest, SavingShowsTheFilesOwnFolderForTheNextExport)
{
    location.setFileName(u"sub/x"_s);
    ASSERT_TRUE(location.accept());
    EXPECT_EQ(location.folder(), at(u"sub"_s));
    EXPECT_EQ(location.fileName(), u"x.csv"_s);
    // The path must be the same after the folder has moved into the name: if "sub/x" stayed in the
    // field, the next path would be sub/sub/x.csv.
    EXPECT_EQ(location.path(), at(u"sub/x.csv"_s));
}

TEST_F(ExportLocationTest, AnExistingFileIsMarkedAsReplaced)
{
    location.setFileName(u"old.csv"_s);
    EXPECT_FALSE(location.replacesFile());
    QFile old(at(u"old.csv"_s));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // No setter was called since the first check, so the answer has to come from the disk at the
    // time of asking. An existing file is no reason to refuse.
    EXPECT_TRUE(location.replacesFile());
    EXPECT_TRUE(location.accept());
}

TEST_F(ExportLocationTest, StartGivesADatedNameInTheLastFolder)
{
    ASSERT_TRUE(location.openFolder(u"sub"_s));
    location.setFormatIndex(1);
    location.start();
    EXPECT_EQ(location.folder(), at(u"sub"_s));
    // Just the two ends are compared; what start puts between them is left open.
    EXPECT_TRUE(location.fileName().startsWith(u"ports-"_s));
    EXPECT_TRUE(location.fileName().endsWith(u".json"_s));

    // No folder was set here, so start has to find an existing one by itself.
    ExportLocation fresh;
    fresh.start();
    EXPECT_TRUE(QFileInfo(fresh.folder()).isDir());
    EXPECT_TRUE(fresh.fileName().endsWith(u".csv"_s));
}

}  // namespace
}  // namespace tavrel
