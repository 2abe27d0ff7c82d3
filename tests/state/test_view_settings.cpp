// SPDX-License-Identifier: MIT
// The remembered view through a real settings file: a round trip, and every
// value that is missing, of another type or corrupt falling back on its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

#include "fake_scanner.h"
#include "state/ports_controller.h"
#include "state/view_settings.h"

using namespace Qt::StringLiterals;

namespace tavrel {
namespace {

// Passes views through an ini file in a temporary directory and compares what comes back. The
// fixture gives each test its own directory; a test writes the file with writeViewSettings or as
// raw bytes, and read() opens it anew. Most tests start from everythingChanged(), so that a value
// which fell back can be told from one that was kept. The last test uses a controller in place of
// the file. This list holds the refresh intervals that reading accepts; any other number falls
// back to 0.
const QList<int> offered{0, 2, 5, 15};

class ViewSettingsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(u"settings.ini"_s); }

    // Writes raw lines, as another program or a broken disk might have left them.
    void writeFile(const QByteArray& contents) const
    {
        QFile file(path());
        // A fatal assertion can only be used in a function returning void, and it leaves this
        // helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    ViewSettings read() const
    {
        QSettings settings(path(), QSettings::IniFormat);
        return readViewSettings(settings, offered);
    }

    QTemporaryDir dir;
};

ViewSettings everythingChanged()
{
    ViewSettings view;
    view.query.showTcp = false;
    view.query.showUdp = true;
    view.query.showIpV4 = false;
    view.query.showIpV6 = false;
    view.query.onlyListening = true;
    view.query.column = SortColumn::process;
    view.query.ascending = false;
    view.autoRefreshSeconds = 15;
    view.columns = ShownColumns::hiding({SortColumn::remote, SortColumn::rate});
    // The negative x is deliberate: a window may start left of the origin and must come back
    // there, while a negative width is refused.
    view.windowGeometry = QRect(-40, 25, 1100, 700);
    view.maximized = true;
    return view;
}

TEST_F(ViewSettingsTest, NothingStoredGivesTheDefaults)
{
    // The new directory holds no file yet, so every key is missing at once.
    EXPECT_EQ(read(), ViewSettings());
}

TEST_F(ViewSettingsTest, RoundTrip)
{
    {
        // The inner scope matters: QSettings writes its pending changes when it is destroyed, so
        // the file is complete before read() opens it.
        QSettings settings(path(), QSettings::IniFormat);
        writeViewSettings(settings, everythingChanged());
    }
    EXPECT_EQ(read(), everythingChanged());

    // A view without a window place forgets the old one.
    ViewSettings noPlace = everythingChanged();
    // The second write goes over the first file without clearing it, so the old window keys must
    // be removed by writeViewSettings itself; otherwise the rectangle at -40, 25 would come back.
    noPlace.windowGeometry.reset();
    {
        QSettings settings(path(), QSettings::IniFormat);
        writeViewSettings(settings, noPlace);
    }
    EXPECT_EQ(read(), noPlace);
}

TEST_F(ViewSettingsTest, EachForeignValueFallsBackAloneAndTheRestIsKept)
{
    // Each row spoils one key, and its function names the only field that may change. Values are
    // not bent to fit: 2.5 must not become the offered 2, nor "5s" become 5, and 0 is not taken
    // for false. 4'000'000'000 is beyond a 32-bit int. One bad window number drops the whole
    // rectangle, since the other three are no use alone. A single name instead of a list counts as
    // a list of one.
    const struct {
        const char* key;
        QVariant value;
        std::function<void(ViewSettings&)> toDefault;
    } cases[] = {
        {"filters/tcp", u"maybe"_s, [](ViewSettings& v) { v.query.showTcp = true; }},
        {"filters/tcp", 0, [](ViewSettings& v) { v.query.showTcp = true; }},
        {"filters/ipv4", QRect(1, 2, 3, 4), [](ViewSettings& v) { v.query.showIpV4 = true; }},
        {"filters/onlyListening", QStringList{u"a"_s, u"b"_s}, [](ViewSettings& v) { v.query.onlyListening = false; }},
        {"sort/column", 6, [](ViewSettings& v) { v.query.column = SortColumn::localPort; }},
        {"sort/column", u"nonsense"_s, [](ViewSettings& v) { v.query.column = SortColumn::localPort; }},
        {"sort/column", u"pid|state"_s, [](ViewSettings& v) { v.query.column = SortColumn::localPort; }},
        {"sort/ascending", u""_s, [](ViewSettings& v) { v.query.ascending = true; }},
        {"autoRefresh/seconds", 7, [](ViewSettings& v) { v.autoRefreshSeconds = 0; }},
        {"autoRefresh/seconds", -5, [](ViewSettings& v) { v.autoRefreshSeconds = 0; }},
        {"autoRefresh/seconds", u"5s"_s, [](ViewSettings& v) { v.autoRefreshSeconds = 0; }},
        {"autoRefresh/seconds", u"99999999999999999999"_s, [](ViewSettings& v) { v.autoRefreshSeconds = 0; }},
        {"autoRefresh/seconds", 2.5, [](ViewSettings& v) { v.autoRefreshSeconds = 0; }},
        {"window/width", -1100, [](ViewSettings& v) { v.windowGeometry.reset(); }},
        {"window/width", 0, [](ViewSettings& v) { v.windowGeometry.reset(); }},
        {"window/height", u"huge"_s, [](ViewSettings& v) { v.windowGeometry.reset(); }},
        {"window/x", qlonglong(4'000'000'000), [](ViewSettings& v) { v.windowGeometry.reset(); }},
        {"window/maximized", QPoint(1, 1), [](ViewSettings& v) { v.maximized = false; }},
        {"columns/hidden", 7, [](ViewSettings& v) { v.columns = {}; }},
        // Names of no column, of one that cannot be hidden, or of two at once
        // are passed over; the others are kept.
        {"columns/hidden", QStringList{u"rate"_s, u"localPort"_s, u"bogus"_s, u"pid|sent"_s},
         [](ViewSettings& v) { v.columns = ShownColumns::hiding({SortColumn::rate}); }},
        {"columns/hidden", u"sent"_s, [](ViewSettings& v) { v.columns = ShownColumns::hiding({SortColumn::sent}); }},
    };
    for (const auto& c : cases) {
        {
            QSettings settings(path(), QSettings::IniFormat);
            // Removes what the previous row stored, so that each row starts from the same file.
            settings.clear();
            writeViewSettings(settings, everythingChanged());
            // Has to follow writeViewSettings, which would otherwise overwrite the foreign value.
            settings.setValue(QString::fromLatin1(c.key), c.value);
        }
        ViewSettings expected = everythingChanged();
        c.toDefault(expected);
        EXPECT_EQ(read(), expected) << c.key << " = " << c.value.toString().toStdString();
    }

    // A value that is missing falls back just the same.
    {
        QSettings settings(path(), QSettings::IniFormat);
        writeViewSettings(settings, everythingChanged());
        settings.remove(u"sort/ascending"_s);
    }
    ViewSettings expected = everythingChanged();
    expected.query.ascending = true;
    EXPECT_EQ(read(), expected);
}

TEST_F(ViewSettingsTest, AFileThatIsNotASettingsFileGivesTheDefaults)
{
    // The first sample starts with a zero byte, so its length is given; without it QByteArray
    // would stop there and hold nothing.
    for (const QByteArray& garbage : {QByteArray("\x00\x01\xff\xfe[[[=\n\x80\x81", 11),
                                      QByteArray("[filters\ntcp=false\n"), QByteArray(4096, '\xff')}) {
        writeFile(garbage);
        const ViewSettings view = read();
        EXPECT_EQ(view.query.column, SortColumn::localPort);
        EXPECT_EQ(view.autoRefreshSeconds, 0);
        EXPECT_FALSE(view.windowGeometry);
    }
}

TEST(ViewSettingsController, AppliedToAControllerAndReadBack)
{
    auto scanner = std::make_unique<test::FakeScanner>();
    PortsController controller(std::move(scanner));
    ViewSettings wanted = everythingChanged();
    // A controller knows nothing of the window, so viewSettingsOf leaves these two at their
    // defaults; they are reset here to make the comparison below possible.
    wanted.windowGeometry.reset();
    wanted.maximized = false;
    // The search and the one-process filter are the moment's: kept as they are.
    controller.setQuery(QStringLiteral(" SSH"));
    controller.setProcessFilter(5, QStringLiteral("sshd"));
    applyViewSettings(controller, wanted);
    EXPECT_EQ(viewSettingsOf(controller), wanted);
    EXPECT_EQ(controller.query(), u" SSH");
    // The controller keeps the search as typed, with its space and capitals, and hands the view a
    // trimmed, lower-case form.
    EXPECT_EQ(controller.viewQuery().text, u"ssh");
    EXPECT_EQ(controller.processFilter(), 5u);
    controller.clearProcessFilter();
    controller.setQuery(QString());

    // Back to the defaults, from a descending order of another column.
    applyViewSettings(controller, ViewSettings());
    EXPECT_EQ(viewSettingsOf(controller), ViewSettings());
    // An interval of 0 seconds means that automatic refresh is off.
    EXPECT_FALSE(controller.autoRefresh());
}

}  // namespace
}  // namespace tavrel
