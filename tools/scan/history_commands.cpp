// SPDX-License-Identifier: MIT
#include "history_commands.h"

#include <QCoreApplication>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <exception>
#include <string_view>

#include "export/export_writer.h"
#include "history/history_database.h"
#include "history/history_query.h"
#include "history/history_time.h"
#include "history/history_writer.h"
#include "history/life_document.h"
#include "record_command.h"

namespace tavrel::scan_tool {

namespace {

// Runs the tool's two history commands: it turns argv into options, then hands them to the
// recorder or prints the stored lives on stdout. runHistoryCommand picks the command, and each
// command's option reader walks the remaining arguments through an Arguments object. A mistake in
// them is thrown as BadArguments and caught in one place, which prints the usage and returns 2.
// Printing fetches the history page by page and formats each page with one LifeDocument before
// asking for the next. Messages go to stderr, so stdout carries only the document.
constexpr int pageSize = 1000;

// Not derived from std::exception, so it needs a handler of its own, and a wrong argument stays
// apart from a failure while running: status 2 against 1.
struct BadArguments {
    QString message;
};

struct HistoryOptions {
    history::HistoryFilter filter;
    ExportFormat format = ExportFormat::tsv;
    // Empty until --database names a path; runHistoryCommand replaces an empty one with the
    // default.
    QString database;
};

// The arguments after the command, as name and value pairs.
class Arguments {
public:
    Arguments(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

    // The next option's name and value; false at the end.
    bool next(std::string_view& name, QString& value)
    {
        if (m_index >= m_argc)
            return false;
        // Both --port=80 and --port 80 are understood. The name is a view into argv, so it stays
        // valid after the index moves on.
        const std::string_view arg = m_argv[m_index++];
        // The first equals sign ends the name, so --database=/a=b gives the path /a=b.
        const auto equals = arg.find('=');
        if (arg.substr(0, 2) == "--" && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = QString::fromLocal8Bit(arg.substr(equals + 1));
            return true;
        }
        name = arg;
        if (m_index >= m_argc)
            throw BadArguments{QStringLiteral("у параметра %1 нет значения").arg(QString::fromLocal8Bit(arg))};
        // The word after a name is its value whatever it looks like; that lets --since -1h through
        // although -1h starts with a dash.
        value = QString::fromLocal8Bit(m_argv[m_index++]);
        return true;
    }

private:
    int m_argc;
    char** m_argv;
    // Starts past the program's name and the command itself.
    int m_index = 2;
};

[[noreturn]] void unknown(std::string_view name)
{
    throw BadArguments{QStringLiteral("неизвестный параметр: %1").arg(QString::fromLocal8Bit(name))};
}

qint64 timeArgument(const char* name, const QString& value)
{
    // A relative time counts back from the moment of this call.
    const auto moment = history::parseHistoryTime(value, history::historyNow());
    if (!moment) {
        throw BadArguments{QStringLiteral("%1: время не понято: «%2» (нужно ISO 8601, например "
                                          "2026-01-31T18:00, или время назад: -30m, -1h, -7d)")
                               .arg(QLatin1String(name), value)};
    }
    return *moment;
}

HistoryOptions historyOptions(int argc, char** argv)
{
    HistoryOptions options;
    Arguments arguments(argc, argv);
    std::string_view name;
    QString value;
    while (arguments.next(name, value)) {
        if (name == "--port") {
            bool ok = false;
            const uint port = value.toUInt(&ok);
            // The range is checked before the narrowing below, where 70000 would become 4464. Port
            // 0 is accepted.
            if (!ok || port > 65535)
                throw BadArguments{QStringLiteral("--port: нужен номер порта от 0 до 65535, а не «%1»").arg(value)};
            options.filter.port = quint16(port);
        } else if (name == "--since") {
            options.filter.since = timeArgument("--since", value);
        } else if (name == "--until") {
            options.filter.until = timeArgument("--until", value);
        } else if (name == "--format") {
            const auto format = exportFormatNamed(value);
            if (!format)
                throw BadArguments{QStringLiteral("--format: нужен tsv, csv или json, а не «%1»").arg(value)};
            options.format = *format;
        } else if (name == "--database") {
            options.database = value;
        } else {
            unknown(name);
        }
    }
    // Checked after the loop, so the two options may come in either order. Equal times pass, and
    // so does a range with one end left open.
    if (options.filter.since && options.filter.until && *options.filter.since > *options.filter.until)
        throw BadArguments{QStringLiteral("--since позже, чем --until")};
    return options;
}

RecordOptions recordOptions(int argc, char** argv)
{
    RecordOptions options;
    Arguments arguments(argc, argv);
    std::string_view name;
    QString value;
    while (arguments.next(name, value)) {
        if (name == "--interval") {
            bool ok = false;
            // A NaN compares false with both bounds below, so the isfinite test is what rejects
            // it.
            const double seconds = value.toDouble(&ok);
            // At least a tenth of a second, at most a day.
            if (!ok || !std::isfinite(seconds) || seconds < 0.1 || seconds > 86400)
                throw BadArguments{QStringLiteral("--interval: нужно число секунд от 0.1 до 86400, а не «%1»").arg(value)};
            // Rounded to whole milliseconds: 0.1 gives 100 and 2.5 gives 2500.
            options.interval = std::chrono::milliseconds(qint64(std::llround(seconds * 1000)));
        } else if (name == "--database") {
            options.database = value;
        } else {
            unknown(name);
        }
    }
    return options;
}

bool write(const QByteArray& bytes)
{
    // A short count means failure. An empty array counts as written, since 0 equals 0.
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size());
}

int printHistory(const HistoryOptions& options)
{
    if (!QFile::exists(options.database)) {
        std::fprintf(stderr, "история не найдена: %s\n", options.database.toUtf8().constData());
        return 1;
    }
    history::HistoryDatabase db(options.database, history::HistoryDatabase::Mode::readOnly);
    if (!db.notice().isEmpty())
        std::fprintf(stderr, "%s\n", db.notice().toUtf8().constData());
    history::LifeDocument document(options.format);
    bool written = write(document.begin());
    std::optional<history::PageCursor> cursor;
    // The first pass has no cursor; later ones continue from the previous page's. A failed write
    // ends the loop, so no further pages are read for output that cannot be delivered.
    do {
        const history::HistoryPage page = history::queryHistory(db, options.filter, pageSize, cursor);
        written = written && write(document.lives(page.lives));
        cursor = page.next;
    } while (cursor && written);
    written = written && write(document.end());
    // fwrite may only have filled the buffer, so a full disk can first show itself in the flush.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

QString defaultDatabase()
{
    // The window's names, so that both find the same file.
    QCoreApplication::setOrganizationName(QStringLiteral("Vesk Tavrel"));
    // Both setters are static and need no application object.
    QCoreApplication::setApplicationName(QStringLiteral("Vesk Tavrel"));
    return history::defaultHistoryPath();
}

}  // namespace

std::optional<int> runHistoryCommand(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    // Only the first argument can name a command; anything else returns nothing, and main goes on
    // with an ordinary scan.
    const std::string_view command = argv[1];
    if (command != "--record" && command != "--history")
        return std::nullopt;
    try {
        if (command == "--record") {
            RecordOptions options = recordOptions(argc, argv);
            if (options.database.isEmpty())
                options.database = defaultDatabase();
            return runRecord(options);
        }
        HistoryOptions options = historyOptions(argc, argv);
        if (options.database.isEmpty())
            options.database = defaultDatabase();
        return printHistory(options);
    } catch (const BadArguments& bad) {
        std::fprintf(stderr, "%s\nиспользование: %s --record [--interval S] [--database PATH]\n"
                             "               %s --history [--port N] [--since T] [--until T] "
                             "[--format tsv|csv|json] [--database PATH]\n",
                     bad.message.toUtf8().constData(), argv[0], argv[0]);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace tavrel::scan_tool
