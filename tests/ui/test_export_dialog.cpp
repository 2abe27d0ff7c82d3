// SPDX-License-Identifier: MIT
// The export driven in the real window as a person does it: "Экспорт…", the
// save dialog (a folder typed and one clicked, a name typed, the format
// chosen), "Сохранить"; then the file on disk, the notice and the button.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "file_size_limit.h"
#include "home_window.h"

using namespace Qt::StringLiterals;

namespace tavrel::test {
namespace {

class ExportDialogTest : public HomeWindowTest {
protected:
    void SetUp() override
    {
        HomeWindowTest::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkdir(u"sub"_s));
        landScan({tcpEntry(80, 321).process(u"nginx"_s), tcpEntry(443, 321).process(u"nginx"_s),
                  udpEntry(53, 7).process(u"x;=1+2;"_s)});
        click(u"exportButton"_s);
        // The dialog is made on its first question, a moment after the click.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return (dialog = item(u"homePage"_s)->findChild<QObject*>(u"exportDialog"_s)) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog->property("opened").toBool(); }));
    }

    // Clicks into the field, selects what it holds and types over it (ASCII).
    void typeInto(const QString& field, const QString& typed)
    {
        click(field);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : typed)
            QTest::keyClick(window, c.toLatin1());
    }

    // Opens the format list and clicks the entry `index`.
    void chooseFormat(int index)
    {
        click(u"exportFormat"_s);
        auto* popup = item(u"exportFormat"_s)->property("popup").value<QObject*>();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }));
        auto* list = popup->property("contentItem").value<QQuickItem*>();
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index)));
        ASSERT_TRUE(waitShown(entry));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(entry));
        ASSERT_TRUE(QTest::qWaitFor([popup] { return !popup->property("visible").toBool(); }));
    }

    bool toastShown() { return waitFor([this] { return item(u"toasts"_s)->property("showing").toBool(); }); }

    QString folder() const { return QDir::cleanPath(dir.path()); }
    // A folder as its field shows it: as the system writes paths.
    static QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

    QTemporaryDir dir;
    QObject* dialog = nullptr;
};

TEST_F(ExportDialogTest, EveryLabelIsRussian)
{
    EXPECT_EQ(text(u"exportTitle"_s), u"Экспорт видимых строк"_s);
    EXPECT_EQ(text(u"exportSave"_s), u"Сохранить"_s);
    EXPECT_EQ(text(u"exportCancel"_s), u"Отмена"_s);
    EXPECT_TRUE(text(u"exportFileName"_s).startsWith(u"ports-"_s));
    EXPECT_TRUE(text(u"exportFileName"_s).endsWith(u".csv"_s));
    EXPECT_EQ(item(u"exportFormat"_s)->property("displayText").toString(), u"CSV (*.csv)"_s);
    click(u"exportCancel"_s);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog->property("visible").toBool(); }));
}

// The name typed is used, relative to the folder shown; the format follows a
// typed suffix and the suffix the format; another folder keeps the name.
TEST_F(ExportDialogTest, SavesTheTypedNameInTheFolderShownInTheFormatChosen)
{
    typeInto(u"exportFolder"_s, folder());
    QTest::keyClick(window, Qt::Key_Return);
    // The folder's entries come from a listing made off the event loop: wait
    // for the entry to be made before waiting for it to show.
    ASSERT_TRUE(QTest::qWaitFor([this] { return item(u"exportEntry_sub"_s) != nullptr; }, 15000))
        << text(u"exportFolder"_s).toStdString();
    ASSERT_TRUE(waitShown(item(u"exportEntry_sub"_s)));

    chooseFormat(1);
    EXPECT_TRUE(text(u"exportFileName"_s).endsWith(u".json"_s)) << text(u"exportFileName"_s).toStdString();
    typeInto(u"exportFileName"_s, u"run.csv"_s);
    EXPECT_EQ(item(u"exportFormat"_s)->property("currentIndex").toInt(), 0);
    chooseFormat(1);
    EXPECT_EQ(text(u"exportFileName"_s), u"run.json"_s);

    click(u"exportEntry_sub"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return text(u"exportFolder"_s) == shown(folder() + u"/sub"_s); }));
    EXPECT_EQ(text(u"exportFileName"_s), u"run.json"_s);

    click(u"exportSave"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(toastShown());
    const QString saved = folder() + u"/sub/run.json"_s;
    EXPECT_EQ(text(u"toastText"_s), u"Файл "_s + QDir::toNativeSeparators(saved) + u" сохранён, строк: 3"_s);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(rows.size(), 3);
    QStringList names;
    for (const auto row : rows)
        names.append(row[u"processName"_s].toString());
    EXPECT_TRUE(names.contains(u"x;=1+2;"_s)) << names.join(u',').toStdString();
    EXPECT_TRUE(item(u"exportButton"_s)->property("actionEnabled").toBool());
}

// A write that fails half-way: the notice says so, no file is left, and
// "Экспорт…" works again.
TEST_F(ExportDialogTest, AFailedWriteSaysSoAndTheButtonComesBack)
{
    if (!FileSizeLimit::supported)
        GTEST_SKIP() << "no file size limit for a process on this system";
    PortEntryList many;
    for (quint16 port = 1; port <= 3000; ++port)
        many.append(tcpEntry(port, 812).process(u"postgres"_s, u"/usr/lib/postgresql/15/bin/postgres"_s));
    controller->refresh();
    landScan(many);

    typeInto(u"exportFileName"_s, folder() + u"/big"_s);
    {
        const FileSizeLimit limit(100 * 1024);
        ASSERT_TRUE(limit.set());
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(toastShown());
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->property("visible").toBool(); }));
    const QString path = QDir::toNativeSeparators(folder() + u"/big.csv"_s);
    EXPECT_TRUE(text(u"toastText"_s).startsWith(u"Не удалось сохранить файл "_s + path + u": ошибка записи"_s))
        << text(u"toastText"_s).toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"sub"_s});
    ASSERT_TRUE(waitFor([this] { return item(u"exportButton"_s)->property("actionEnabled").toBool(); }));

    click(u"exportButton"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog->property("opened").toBool(); }));
    EXPECT_TRUE(text(u"exportFolder"_s) == shown(folder())) << "the folder of the last export";
}

}  // namespace
}  // namespace tavrel::test
