// SPDX-License-Identifier: MIT
// The export documents byte for byte, and saving them without leaving a
// partial file behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "export/export_writer.h"
#include "fake_scanner.h"
#include "file_size_limit.h"

using namespace Qt::StringLiterals;

// Builds socket entries with the fake scanner's builders, turns them into TSV, CSV or JSON, and
// compares the result with literal bytes or with what a parser reads back. The literal tests pin
// what document() returns; the tests of piecewise output and of a successful save then use
// document() as their reference. The save tests work in a temporary folder and list it afterwards
// to find leftovers. PrintTo stands between Qt's namespace macros because GoogleTest finds it by
// argument-dependent lookup, in the namespace QByteArray belongs to.
QT_BEGIN_NAMESPACE
// Failure messages show documents as text.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tavrel {
namespace {

using test::tcpEntry;
using test::udpEntry;

// 2024-05-01 10:20:30 UTC as FILETIME ticks.
constexpr quint64 StartTicks = (1'714'558'830ULL + 11'644'473'600ULL) * 10'000'000ULL;

// A fixed offset of 10800 seconds, so expected times depend neither on the machine's zone nor on
// daylight rules: 10:20:30 UTC is written as 13:20:30+03:00.
const QTimeZone Moscow(3 * 3600);

// A connection with every fact known, and a UDP socket with none.
PortEntryList twoSockets()
{
    PortEntry full = tcpEntry(5432, 812).tcp(TcpState::established).remote(u"127.0.0.1"_s, 51000)
                         .process(u"postgres"_s, u"/usr/lib/postgresql/15/bin/postgres"_s)
                         .services({u"postgresql.service"_s}).startTime(StartTicks).entry;
    // The local port gets a service name and the remote port does not, so the CSV cell for the
    // remote port's service stays empty even in this full row.
    full.localPortName = u"postgresql"_s;
    full.commandLine = u"/usr/lib/postgresql/15/bin/postgres -D /var/lib/postgresql"_s;
    full.user = u"postgres"_s;
    full.parentPid = 1;
    full.parentName = u"systemd"_s;
    // The byte counts reach the CSV and JSON documents; the rate has no column or field in them.
    full.traffic = Traffic{.known = TrafficKnown::counted, .received = 1000000, .sent = 12345, .rate = 10.0};
    PortEntry bare = udpEntry(53, 0).process(u"Владелец неизвестен"_s).entry;
    // Gives the exporter a remote address it has to leave out: for a UDP socket the tests expect
    // an empty CSV cell and a JSON null, not 0.0.0.0.
    bare.remoteAddress = u"0.0.0.0"_s;
    return {std::make_shared<const PortEntry>(full), std::make_shared<const PortEntry>(bare)};
}

QByteArray document(const PortEntryList& entries, ExportFormat format)
{
    return exportDocument(entries, format, Moscow);
}

TEST(ExportDocument, CsvHasBomHeaderAndCrLfRows)
{
    const QByteArray csv = document(twoSockets(), ExportFormat::csv);
    // The three bytes EF BB BF mark the text as UTF-8 for spreadsheets and come once, before the
    // header. Both rows fill all 20 columns: the UDP row has eight empty cells after its twelfth,
    // so its trailing commas count.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "Протокол,Локальный адрес,Локальный порт,Служба порта,Удалённый адрес,Удалённый порт,"
        "Служба удалённого порта,Состояние,PID,Процесс,Путь,Файл удалён,Службы,Командная строка,"
        "Пользователь,Запущен,PID родителя,Родительский процесс,Получено (байт),Отправлено (байт)\r\n"
        "TCP,127.0.0.1,5432,postgresql,127.0.0.1,51000,,ESTABLISHED,812,postgres,"
        "/usr/lib/postgresql/15/bin/postgres,нет,postgresql.service,"
        "/usr/lib/postgresql/15/bin/postgres -D /var/lib/postgresql,postgres,2024-05-01T13:20:30+03:00,1,"
        "systemd,1000000,12345\r\n"
        "UDP,0.0.0.0,53,,,,,,0,Владелец неизвестен,,нет,,,,,,,,\r\n";
    EXPECT_EQ(csv, expected);
}

TEST(ExportDocument, CsvQuotesAndNeutralisesFormulas)
{
    // Two rules meet here. A comma, quote, CR or LF puts the cell in quotes and doubles the quotes
    // inside; a leading =, +, -, @, tab or CR gets an apostrophe in front. "\rcmd" needs both,
    // "\tcmd" just the apostrophe, and "a=b" neither, as its = is not at the start.
    const struct {
        QString name;
        QByteArray cell;
    } cases[] = {
        {u"plain"_s, "plain"},
        {u"a,b"_s, "\"a,b\""},
        {u"say \"hi\""_s, "\"say \"\"hi\"\"\""},
        {u"two\nlines"_s, "\"two\nlines\""},
        {u"cr\rin"_s, "\"cr\rin\""},
        {u"=HYPERLINK(\"x\")"_s, "\"'=HYPERLINK(\"\"x\"\")\""},
        {u"+1"_s, "'+1"},
        {u"-bash"_s, "'-bash"},
        {u"@SUM(A1)"_s, "'@SUM(A1)"},
        {u"\tcmd"_s, "'\tcmd"},
        {u"\rcmd"_s, "\"'\rcmd\""},
        {u"a=b"_s, "a=b"},
        {u"ÿ — ü"_s, "ÿ — ü"},
    };
    for (const auto& c : cases) {
        const QByteArray csv = document({udpEntry(1, 9).process(c.name)}, ExportFormat::csv);
        // The row starts two bytes after the first CR LF, which ends the header. The names with a
        // lone LF or CR come later and cannot be taken for it.
        const QByteArray row = csv.mid(csv.indexOf("\r\n") + 2);
        EXPECT_EQ(row, "UDP,0.0.0.0,1,,,,,,9," + c.cell + ",,нет,,,,,,,,\r\n") << c.name.toStdString();
    }
}

// A reader of one CSV line as spreadsheets read it: split on `separator`; a
// field that starts with a quote runs to its closing quote ("" inside is one
// quote), anything after that up to the separator is taken as it is.
QStringList readCsvLine(const QString& line, QChar separator)
{
    QStringList fields;
    qsizetype i = 0;
    while (true) {
        QString field;
        if (i < line.size() && line[i] == u'"') {
            for (++i; i < line.size(); ++i) {
                // A doubled quote is one quote of the text: the second is taken and the scan goes
                // on. A quote with anything else behind it closes the field.
                if (line[i] == u'"' && i + 1 < line.size() && line[i + 1] == u'"')
                    field += line[++i];
                else if (line[i] == u'"')
                    break;
                else
                    field += line[i];
            }
            // Steps over the closing quote. If the quote was not closed, i ends one past the size,
            // which the comparisons below still take as the end of the line.
            ++i;
        }
        while (i < line.size() && line[i] != separator)
            field += line[i++];
        fields.append(field);
        if (i >= line.size())
            return fields;
        // Past the separator the loop runs once more even at the end of the line, so "a," gives
        // two fields, the second empty.
        ++i;
    }
}

bool opensFormula(const QString& field)
{
    // The emptiness check comes first because front() needs at least one character.
    return !field.isEmpty() && QStringView(u"=+-@\t\r").contains(field.front());
}

// A Russian-locale spreadsheet splits on ';' whatever the quotes say: every
// piece it sees, and every field a ','-reader sees, is kept from starting a
// formula, and the ','-reader gets the name back behind the apostrophes.
TEST(ExportDocument, CsvGuardsEveryPieceASemicolonReaderSees)
{
    // An apostrophe is expected after a semicolon wherever a formula character follows directly;
    // in "a; =b" a space stands between, so nothing is added. For a;"=b the semicolon reader gets
    // the piece ""'=b": the two quotes open and close an empty quoted part, and the rest is taken
    // as it is. Without the apostrophe that field would begin with =.
    const struct {
        QString name;
        QByteArray cell;
    } cases[] = {
        {u"x;=1+2;"_s, "\"x;'=1+2;\""},
        {u"a;+b"_s, "\"a;'+b\""},
        {u"a;-b;@c"_s, "\"a;'-b;'@c\""},
        {u"a;\tb"_s, "\"a;'\tb\""},
        {u"a;\"=b"_s, "\"a;\"\"'=b\""},
        {u";;=x"_s, "\";;'=x\""},
        {u"=a;=b"_s, "\"'=a;'=b\""},
        {u"a; =b"_s, "\"a; =b\""},
        {u"plain;text"_s, "\"plain;text\""},
    };
    for (const auto& c : cases) {
        const QByteArray csv = document({udpEntry(1, 9).process(c.name)}, ExportFormat::csv);
        // The row's CR LF is cut off as well: left in place, it would become the last field, and
        // its leading CR would count as opening a formula.
        const QByteArray row = csv.mid(csv.indexOf("\r\n") + 2).chopped(2);
        EXPECT_EQ(row, "UDP,0.0.0.0,1,,,,,,9," + c.cell + ",,нет,,,,,,,,") << c.name.toStdString();

        const QString line = QString::fromUtf8(row);
        for (const QChar separator : {u',', u';'}) {
            for (const QString& field : readCsvLine(line, separator))
                EXPECT_FALSE(opensFormula(field)) << c.name.toStdString() << " read on '"
                                                  << char(separator.unicode()) << "': " << field.toStdString();
        }
        // Index 9 is the tenth column, the process name. Removing all apostrophes restores it
        // because no name in the table has one of its own.
        QString unguarded = readCsvLine(line, u',').at(9);
        EXPECT_EQ(unguarded.remove(u'\''), c.name) << c.name.toStdString();
    }
}

// A name the system layer could not decode keeps its bytes as U+DC80 + byte:
// each format gives them back and none prints another, valid name.
TEST(ExportDocument, BytesThatAreNotUtf8AreKeptInEveryFormat)
{
    // 0xDCFF is 0xDC00 + 0xFF and carries the byte FF; 0xDCFE carries FE in the same way.
    const QString name = u"bad"_s + QChar(0xDCFF) + QChar(0xDCFE) + u".bin"_s;
    PortEntry entry = udpEntry(1, 9).process(name, u"/opt/"_s + name).entry;
    // Adds the byte E9 inside otherwise valid text, and at the end a lone 0xD800, a surrogate
    // outside the range that carries bytes.
    entry.commandLine = u"/opt/"_s + name + u" caf"_s + QChar(0xDCE9) + u" лоне"_s + QChar(0xD800);
    const PortEntryList entries{std::make_shared<const PortEntry>(entry)};

    const QByteArray tsv = document(entries, ExportFormat::tsv);
    // TSV spells the bytes as visible text, a backslash, x and two hex digits. The command line
    // has no column here, so its odd characters do not show.
    EXPECT_EQ(tsv, "UDP\t0.0.0.0:1\t\u2014\t\u2014\t9\tbad\\xff\\xfe.bin\t/opt/bad\\xff\\xfe.bin\t\n");

    const QByteArray csv = document(entries, ExportFormat::csv);
    // CSV gives the raw bytes back, FF, FE and E9, which makes the document invalid UTF-8 on
    // purpose. The lone 0xD800 stands for no byte and comes out as its three-byte form ED A0 80.
    EXPECT_TRUE(csv.contains(",bad\xFF\xFE.bin,/opt/bad\xFF\xFE.bin,нет,,/opt/bad\xFF\xFE.bin caf\xE9 лоне\xED\xA0\x80,"))
        << csv.toStdString();
    EXPECT_FALSE(csv.contains('?'));

    const QByteArray json = document(entries, ExportFormat::json);
    EXPECT_TRUE(json.contains(R"("processName": "bad\udcff\udcfe.bin")")) << json.toStdString();
    EXPECT_TRUE(json.contains(R"("commandLine": "/opt/bad\udcff\udcfe.bin caf\udce9 )" + u"лоне"_s.toUtf8() + R"(\ud800")"));
    const QJsonArray parsed = QJsonDocument::fromJson(json).array();
    ASSERT_EQ(parsed.size(), 1);
    // Reading the JSON back gives the very string that went in, surrogates included.
    EXPECT_EQ(parsed[0].toObject()[u"processPath"_s].toString(), *entry.processPath);
}

TEST(ExportDocument, JsonHasEveryFieldAndNullForWhatIsAbsent)
{
    const QByteArray json = document(twoSockets(), ExportFormat::json);
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    const QJsonArray rows = parsed.array();
    ASSERT_EQ(rows.size(), 2);

    const QJsonObject full = rows[0].toObject();
    // As many fields as the CSV has columns; a new field changes this number and the CSV header
    // together with its rows.
    EXPECT_EQ(full.size(), 20);
    EXPECT_EQ(full[u"bytesReceived"_s], 1000000);
    EXPECT_EQ(full[u"bytesSent"_s], 12345);
    EXPECT_EQ(full[u"protocol"_s], u"TCP"_s);
    EXPECT_EQ(full[u"localPort"_s], 5432);
    EXPECT_EQ(full[u"remoteAddress"_s], u"127.0.0.1"_s);
    EXPECT_EQ(full[u"remotePort"_s], 51000);
    EXPECT_EQ(full[u"state"_s], u"ESTABLISHED"_s);
    EXPECT_EQ(full[u"services"_s], QJsonArray{u"postgresql.service"_s});
    EXPECT_EQ(full[u"startTime"_s], u"2024-05-01T13:20:30+03:00"_s);
    EXPECT_EQ(full[u"parentPid"_s], 1);
    EXPECT_EQ(full[u"imageDeleted"_s], false);

    const QJsonObject bare = rows[1].toObject();
    // A missing key would fail here too: QJsonObject returns an undefined value for it, and
    // isNull() is false for undefined. The fields must be present and hold null.
    for (const QString& key : {u"remoteAddress"_s, u"remotePort"_s, u"state"_s, u"processPath"_s,
                               u"commandLine"_s, u"user"_s, u"startTime"_s, u"parentPid"_s, u"parentName"_s,
                               u"localPortName"_s, u"bytesReceived"_s, u"bytesSent"_s})
        EXPECT_TRUE(bare[key].isNull()) << key.toStdString();
    // No services is an empty array, not null, so a reader can loop over the field without a
    // check.
    EXPECT_EQ(bare[u"services"_s], QJsonArray());

    EXPECT_EQ(document({}, ExportFormat::json), "[]\n");
}

TEST(ExportDocument, JsonEscapesControlsQuotesAndLoneSurrogates)
{
    // Mixes what must be escaped (quote, backslash, line feed, U+0001, the line separator U+2028,
    // a lone surrogate) with an emoji, whose proper surrogate pair has to stay plain UTF-8.
    const QString name = u"a\"b\\c\nd"_s + QChar(0x01) + u"e\u2028f"_s + QChar(0xD800) + u"g😀"_s;
    const QByteArray json = document({udpEntry(1, 9).process(name)}, ExportFormat::json);
    EXPECT_TRUE(json.contains(R"("processName": "a\"b\\c\nd\u0001e\u2028f\ud800g)" + u"😀"_s.toUtf8() + "\""))
        << json.toStdString();
    EXPECT_FALSE(QJsonDocument::fromJson(json).isNull());
}

TEST(ExportDocument, TsvIsTheScanToolsLineWithEscapes)
{
    PortEntry entry = tcpEntry(80, 321).process(u"tab\there"_s, u"C:\\nginx\\nginx.exe"_s)
                          .services({u"a"_s, u"b"_s}).entry;
    // Replaces the name given to the builder above; the path and the services set there stay.
    entry.processName = u"line\nfeed\rcr\ttab"_s;
    const QByteArray tsv = document({std::make_shared<const PortEntry>(entry), udpEntry(53, 7)},
                                    ExportFormat::tsv);
    // Control characters become a backslash and a letter, and a backslash is doubled, so a tab or
    // line feed in the output is a real separator. Services are joined by commas. The UDP line
    // shows a dash for its remote end, state and path, but an empty last cell for no services.
    EXPECT_EQ(tsv, "TCP\t127.0.0.1:80\t0.0.0.0:0\tLISTENING\t321\tline\\nfeed\\rcr\\ttab\t"
                   "C:\\\\nginx\\\\nginx.exe\ta,b\n"
                   "UDP\t0.0.0.0:53\t\u2014\t\u2014\t7\tapp.exe\t\u2014\t\n");
}

// The endpoint columns are the table's own texts, whether consecutive lines
// share one address text (as a scan's entries do), hold equal texts of their
// own, or change family and port from line to line.
TEST(ExportDocument, TsvEndpointsAreTheTablesTexts)
{
    const QString shared = u"fe80::1%2"_s;
    const PortEntryList entries = {
        tcpEntry(80).local(shared, 80).remote(shared, 5000).v6(),
        tcpEntry(81).local(shared, 81).remote(u"fe80::1%2"_s, 5001).v6(),
        tcpEntry(82).local(u"127.0.0.1"_s, 82).remote(u"127.0.0.1"_s, 5002),
        tcpEntry(83).local(u""_s, 83).remote(u""_s, 0),
        udpEntry(53).local(shared, 53).remote(shared, 9),
        tcpEntry(84).local(u"::"_s, 84).remote(u"::"_s, 0).v6(),
    };
    const QList<QByteArray> lines = document(entries, ExportFormat::tsv).split('\n');
    // The last line ends with a line feed too, so split() adds one empty element: six entries give
    // seven parts.
    ASSERT_EQ(lines.size(), entries.size() + 1);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split('\t');
        ASSERT_GE(cells.size(), 3) << i;
        EXPECT_EQ(QString::fromUtf8(cells[1]), entries[i]->localEndpoint()) << i;
        EXPECT_EQ(QString::fromUtf8(cells[2]), entries[i]->remoteEndpoint()) << i;
    }
    // Two endpoints are also pinned as literals, since the loop alone would pass if the exporter
    // and the table were wrong in the same way: an IPv6 address stands in brackets, and an empty
    // address gives a dash.
    EXPECT_EQ(lines[0].split('\t')[1], "[fe80::1%2]:80");
    EXPECT_EQ(lines[3].split('\t')[1], "\u2014");
}

// A long document comes in pieces, each a row or a few tens of kilobytes of
// rows, that add up to the whole one; a sink that refuses a piece gets no more.
class ExportInPieces : public ::testing::TestWithParam<ExportFormat> {};

TEST_P(ExportInPieces, PiecesAreTheWholeDocument)
{
    PortEntryList entries;
    for (quint16 port = 1; port <= 3000; ++port) {
        PortEntry entry = tcpEntry(port, port % 7).process(u"name with a\ttab"_s, u"/usr/bin/x"_s).entry;
        // Ports 1000, 2000 and 3000 get a command line of 100,000 two-byte letters, 200,000 bytes
        // in UTF-8. It matters for CSV and JSON; TSV leaves the command line out.
        if (port % 1000 == 0)
            entry.commandLine = QString(100'000, u'ж');  // one row larger than a piece
        entries.append(std::make_shared<const PortEntry>(entry));
    }
    QList<QByteArray> pieces;
    EXPECT_TRUE(writeExport(entries, GetParam(), [&](QByteArrayView piece) {
        // The piece is a view that owns nothing, so its bytes are copied for the comparison after
        // the call.
        pieces.append(piece.toByteArray());
        return true;
    }, Moscow));
    ASSERT_GT(pieces.size(), 3);
    EXPECT_EQ(pieces.join(), document(entries, GetParam()));
    for (const QByteArray& piece : pieces) {
        EXPECT_TRUE(piece.endsWith('\n'));
        // 64 KiB is the piece size; 201,000 leaves room for the largest row, its 200,000 bytes of
        // command line and 1,000 for the other fields.
        EXPECT_LT(piece.size(), 64 * 1024 + 201'000) << "a piece is at most one row past its size";
    }

    int calls = 0;
    // This sink refuses the first piece and would accept the next ones, so a count of 1 shows that
    // writing stopped at the refusal.
    EXPECT_FALSE(writeExport(entries, GetParam(), [&](QByteArrayView) { return ++calls > 1; }));
    EXPECT_EQ(calls, 1);
    // With no entries CSV still has its header and JSON its brackets, and the refusing sink makes
    // both fail. TSV has nothing to write, does not call the sink and succeeds.
    EXPECT_EQ(writeExport({}, GetParam(), [](QByteArrayView) { return false; }), GetParam() == ExportFormat::tsv)
        << "an empty TSV has no bytes to refuse";
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportInPieces,
                         ::testing::Values(ExportFormat::tsv, ExportFormat::csv, ExportFormat::json),
                         [](const auto& info) { return exportSuffix(info.param).toStdString(); });

TEST(ExportFormatChoice, ByNameAndBySuffix)
{
    EXPECT_EQ(exportFormatNamed(u"csv"), ExportFormat::csv);
    EXPECT_EQ(exportFormatNamed(u"json"), ExportFormat::json);
    EXPECT_EQ(exportFormatNamed(u"tsv"), ExportFormat::tsv);
    // A format's name must match in case, while a file's suffix, as the next line shows, may be
    // written in capitals.
    EXPECT_EQ(exportFormatNamed(u"CSV"), std::nullopt);
    EXPECT_EQ(exportFormatOfFile(u"/tmp/ports.CSV"), ExportFormat::csv);
    EXPECT_EQ(exportFormatOfFile(u"ports.json"), ExportFormat::json);
    // The dot belongs to the folder's name and must not be read as the start of a suffix.
    EXPECT_EQ(exportFormatOfFile(u"/tmp/my.dir/ports"), std::nullopt);
    EXPECT_EQ(exportFormatOfFile(u"ports.txt"), std::nullopt);
}

class SaveExportTest : public ::testing::Test {
protected:
    // Folders are listed along with files, so a leftover of either kind shows up in the
    // comparison.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir dir;
};

TEST_F(SaveExportTest, WritesTheDocumentAndReplacesAnOldFile)
{
    const QString path = dir.filePath(u"ports.csv"_s);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Much longer than the new document: if saving wrote over the old file without replacing or
    // truncating it, the remaining x bytes would show in readAll().
    old.write(QByteArray(100000, 'x'));
    old.close();

    EXPECT_EQ(saveExport(path, twoSockets(), ExportFormat::csv, Moscow), std::nullopt);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), document(twoSockets(), ExportFormat::csv));
    EXPECT_EQ(files(), QStringList{u"ports.csv"_s});
}

TEST_F(SaveExportTest, FailureSaysWhyAndLeavesNoFile)
{
    // A folder that does not exist; a target that is a folder (the rename at
    // the end fails after the whole document was written).
    const QString missing = dir.filePath(u"no-such-folder/ports.csv"_s);
    const std::optional<QString> noFolder = saveExport(missing, twoSockets(), ExportFormat::csv);
    ASSERT_TRUE(noFolder.has_value());
    EXPECT_FALSE(noFolder->isEmpty());
    EXPECT_FALSE(QFile::exists(missing));

    ASSERT_TRUE(QDir(dir.path()).mkdir(u"ports.json"_s));
    const std::optional<QString> onFolder = saveExport(dir.filePath(u"ports.json"_s), twoSockets(), ExportFormat::json);
    ASSERT_TRUE(onFolder.has_value());
    EXPECT_FALSE(onFolder->isEmpty());
    // The one entry left is the folder made above.
    EXPECT_EQ(files(), QStringList{u"ports.json"_s}) << "the temporary file is gone";
    EXPECT_TRUE(QFileInfo(dir.filePath(u"ports.json"_s)).isDir());
}

TEST_F(SaveExportTest, AWriteThatFailsHalfWayKeepsTheOldFileAndLeavesNoOther)
{
    if (!test::FileSizeLimit::supported)
        GTEST_SKIP() << "no file size limit for a process on this system";
    const QString path = dir.filePath(u"ports.json"_s);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    PortEntryList entries;
    // The limit below is 204,800 bytes, about 51 per row over 4000 rows. A JSON row with its field
    // names and this path is longer than that, so the write is sure to hit the limit midway.
    for (quint16 port = 1; port <= 4000; ++port)
        entries.append(tcpEntry(port, 7).process(u"postgres"_s, u"/usr/lib/postgresql/15/bin/postgres"_s));

    std::optional<QString> failure;
    {
        // The block ties the limit's lifetime to this one save.
        const test::FileSizeLimit limit(200 * 1024);
        ASSERT_TRUE(limit.set());
        failure = saveExport(path, entries, ExportFormat::json);
    }
    ASSERT_TRUE(failure.has_value());
    // The text has to name a write error: a save that failed earlier, at opening the file, would
    // not test the half-way case.
    EXPECT_TRUE(failure->startsWith(u"ошибка записи ("_s)) << failure->toStdString();
    EXPECT_EQ(files(), QStringList{u"ports.json"_s});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The target keeps its old bytes, so the new document cannot have been written straight into
    // it.
    EXPECT_EQ(old.readAll(), "old");
}

}  // namespace
}  // namespace tavrel
