// SPDX-License-Identifier: MIT
#include "history/life_document.h"

#include <array>

#include "export/export_text.h"
#include "history/history_time.h"
#include "models/file_time.h"

namespace tavrel::history {

namespace {

// What a field gives for one life; each format writes it its own way.
struct Cell {
    // Defaults to absent, so a bare Cell{} means "no value". The kind decides which one of value,
    // count and values is read; the other two stay empty or zero.
    enum Kind { text, number, list, absent } kind = absent;
    QString value;
    quint64 count = 0;
    QStringList values;
};

Cell textCell(const QString& value) { return {Cell::text, value, 0, {}}; }
Cell numberCell(quint64 value) { return {Cell::number, {}, value, {}}; }
// Only a missing optional becomes absent. An optional holding an empty string stays a text cell,
// so JSON can tell the two apart.
Cell optionalText(const std::optional<QString>& value) { return value ? textCell(*value) : Cell{}; }
Cell optionalNumber(const std::optional<quint64>& value) { return value ? numberCell(*value) : Cell{}; }

// UDP lives give absent cells for the remote address and port, which keeps an empty address and a
// port 0 out of CSV and JSON.
bool hasRemoteSide(const SocketLife& l) { return l.protocol == PortProtocol::tcp; }

// The lambdas in the table capture nothing, so they convert to plain function pointers. Each gets
// the zone, though only the time fields use it. The key is also what the TSV columns are looked up
// by, so renaming one here means renaming it in tsvKeys too.
struct Field {
    const char* key;         // JSON, as the export names the same field
    const char16_t* header;  // CSV
    Cell (*cell)(const SocketLife&, const QTimeZone&);
};

// The order here is the column order of CSV and the member order of JSON. The size must equal the
// number of entries: a larger one still compiles but leaves trailing fields with null pointers
// that the loops would call.
const std::array<Field, 18> fields{{
    {"openedAt", u"Открыт", [](const SocketLife& l, const QTimeZone& z) { return textCell(historyTimeText(l.openedAt, z)); }},
    {"closedAt", u"Закрыт",
     [](const SocketLife& l, const QTimeZone& z) { return l.closedAt ? textCell(historyTimeText(*l.closedAt, z)) : Cell{}; }},
    {"closedBy", u"Закрытие замечено",
     [](const SocketLife& l, const QTimeZone&) { return l.closeSeen ? textCell(closeSeenName(*l.closeSeen)) : Cell{}; }},
    {"protocol", u"Протокол",
     [](const SocketLife& l, const QTimeZone&) { return textCell(entryOf(l).protocolLabel()); }},
    {"localAddress", u"Локальный адрес", [](const SocketLife& l, const QTimeZone&) { return textCell(l.localAddress); }},
    {"localPort", u"Локальный порт", [](const SocketLife& l, const QTimeZone&) { return numberCell(l.localPort); }},
    {"remoteAddress", u"Удалённый адрес",
     [](const SocketLife& l, const QTimeZone&) { return hasRemoteSide(l) ? textCell(l.remoteAddress) : Cell{}; }},
    {"remotePort", u"Удалённый порт",
     [](const SocketLife& l, const QTimeZone&) { return hasRemoteSide(l) ? numberCell(l.remotePort) : Cell{}; }},
    {"state", u"Состояние",
     [](const SocketLife& l, const QTimeZone&) { return l.state == TcpState::none ? Cell{} : textCell(label(l.state)); }},
    {"pid", u"PID", [](const SocketLife& l, const QTimeZone&) { return numberCell(l.pid); }},
    {"processName", u"Процесс", [](const SocketLife& l, const QTimeZone&) { return textCell(l.processName); }},
    {"processPath", u"Путь", [](const SocketLife& l, const QTimeZone&) { return optionalText(l.processPath); }},
    {"services", u"Службы", [](const SocketLife& l, const QTimeZone&) { return Cell{Cell::list, {}, 0, l.services}; }},
    {"commandLine", u"Командная строка", [](const SocketLife& l, const QTimeZone&) { return optionalText(l.commandLine); }},
    {"user", u"Пользователь", [](const SocketLife& l, const QTimeZone&) { return optionalText(l.user); }},
    {"startTime", u"Запущен",
     [](const SocketLife& l, const QTimeZone& z) {
         // A process start is kept as a file time, unlike openedAt, so it takes its own
         // conversion. Qt::ISODate writes whole seconds.
         return l.processStartTime ? textCell(dateTimeOfFileTime(*l.processStartTime, z).toString(Qt::ISODate))
                                   : Cell{};
     }},
    {"bytesReceived", u"Получено (байт)",
     [](const SocketLife& l, const QTimeZone&) { return optionalNumber(l.bytesReceived); }},
    {"bytesSent", u"Отправлено (байт)", [](const SocketLife& l, const QTimeZone&) { return optionalNumber(l.bytesSent); }},
}};

// The CSV header, the CSV rows and the JSON objects all walk the table through this, so a header
// cell cannot drift from the values under it.
template <typename Visit>
void forEachField(Visit visit)
{
    for (const Field& field : fields)
        visit(field);
}

void appendTsvCell(QByteArray& out, const Cell& cell)
{
    // Every kind but a number goes through appendTsvText; a number is bare digits. An absent value
    // still writes a placeholder.
    switch (cell.kind) {
    case Cell::text: appendTsvText(out, cell.value); break;
    case Cell::number: out += QByteArray::number(cell.count); break;
    case Cell::list: appendTsvText(out, cell.values.join(u',')); break;
    case Cell::absent: appendTsvText(out, missingText); break;
    }
}

void appendCsvCell(QByteArray& out, const Cell& cell)
{
    switch (cell.kind) {
    case Cell::text: appendCsvText(out, cell.value); break;
    case Cell::number: out += QByteArray::number(cell.count); break;
    case Cell::list: appendCsvText(out, cell.values.join(QStringLiteral(", "))); break;
    // Nothing is written between the commas, so an absent value in the middle of a row reads as
    // "a,,b".
    case Cell::absent: break;
    }
}

void appendJsonCell(QByteArray& out, const Cell& cell)
{
    switch (cell.kind) {
    case Cell::text: appendJsonString(out, cell.value); break;
    case Cell::number: out += QByteArray::number(cell.count); break;
    // A life without services gives [], not null, since a list cell is never absent.
    case Cell::list:
        out += '[';
        for (qsizetype i = 0; i < cell.values.size(); ++i) {
            if (i > 0)
                out += ", ";
            appendJsonString(out, cell.values[i]);
        }
        out += ']';
        break;
    case Cell::absent: out += "null"; break;
    }
}

// The TSV line's fields, by their JSON keys, in its order.
constexpr std::array<const char*, 9> tsvKeys{"openedAt", "closedAt", "protocol", "localAddress", "remoteAddress",
                                            "state", "pid", "processName", "processPath"};

}  // namespace

LifeDocument::LifeDocument(ExportFormat format, const QTimeZone& zone) : m_format(format), m_zone(zone) {}

QByteArray LifeDocument::begin() const
{
    QByteArray out;
    switch (m_format) {
    case ExportFormat::tsv: break;
    case ExportFormat::csv: {
        // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the
        // Cyrillic headers. It belongs only at the very start, so it is written here and not with
        // each page.
        out += "\xEF\xBB\xBF";
        bool first = true;
        forEachField([&](const Field& field) {
            // The exchange returns the old value: true for the first field, which gets no comma,
            // and false from then on.
            if (!std::exchange(first, false))
                out += ',';
            appendCsvText(out, QString::fromUtf16(field.header));
        });
        out += "\r\n";
        break;
    }
    case ExportFormat::json: out += '['; break;
    }
    return out;
}

// Called once per page, between begin() and end(). An empty page returns no bytes and leaves
// m_first as it was.
QByteArray LifeDocument::lives(const std::vector<SocketLife>& lives)
{
    QByteArray out;
    for (const SocketLife& life : lives) {
        switch (m_format) {
        case ExportFormat::tsv: {
            // Endpoints as the table shows them, from the same writer.
            const PortEntry entry = entryOf(life);
            for (std::size_t i = 0; i < tsvKeys.size(); ++i) {
                if (i > 0)
                    out += '\t';
                const std::string_view key = tsvKeys[i];
                // These two keys do not give the table's bare address: the endpoint text of the
                // entry takes the column instead, which is why tsvKeys has no port columns.
                if (key == "localAddress") {
                    appendTsvText(out, entry.localEndpoint());
                } else if (key == "remoteAddress") {
                    appendTsvText(out, entry.remoteEndpoint());
                } else {
                    // The column is found by scanning the table for its key. The string_view makes
                    // the comparison one of characters rather than of pointers; a key that matches
                    // nothing would leave the column empty.
                    forEachField([&](const Field& field) {
                        if (key == field.key)
                            appendTsvCell(out, field.cell(life, m_zone));
                    });
                }
            }
            out += '\n';
            break;
        }
        case ExportFormat::csv: {
            bool first = true;
            forEachField([&](const Field& field) {
                if (!std::exchange(first, false))
                    out += ',';
                appendCsvCell(out, field.cell(life, m_zone));
            });
            out += "\r\n";
            break;
        }
        case ExportFormat::json: {
            // m_first is a member because the separator must carry over from page to page: the
            // first life of the document starts with a line break, the first life of a second page
            // with a comma.
            out += std::exchange(m_first, false) ? "\n  {" : ",\n  {";
            bool first = true;
            forEachField([&](const Field& field) {
                if (!std::exchange(first, false))
                    out += ", ";
                out += '"';
                // Written without escaping, so keys in the table must stay free of quotes and
                // backslashes.
                out += field.key;
                out += "\": ";
                appendJsonCell(out, field.cell(life, m_zone));
            });
            out += '}';
            break;
        }
        }
    }
    return out;
}

QByteArray LifeDocument::end() const
{
    if (m_format != ExportFormat::json)
        return {};
    // With begin()'s bracket, a document without lives becomes "[]" on one line; otherwise the
    // closing bracket gets a line of its own.
    return m_first ? QByteArray("]\n") : QByteArray("\n]\n");
}

}  // namespace tavrel::history
