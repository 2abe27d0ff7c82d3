// SPDX-License-Identifier: MIT
#include "export/export_writer.h"

#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <new>

#include "export/export_text.h"
#include "models/file_time.h"
#include "query/entry_text.h"

namespace tavrel {

namespace {

// What a column gives for one entry; each format writes the kinds its own way.
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual void text(const QString& value) = 0;
    virtual void number(quint64 value) = 0;
    virtual void flag(bool value) = 0;
    virtual void list(const QStringList& values) = 0;
    // The column has no value for this entry, which each format shows in its own way: an empty
    // cell in CSV, null in JSON.
    virtual void absent() = 0;

    // Only a missing optional counts as absent; one that holds an empty string still goes out as
    // text, so JSON tells "" from null.
    void optionalText(const std::optional<QString>& value)
    {
        if (value)
            text(*value);
        else
            absent();
    }
    // For fields that mark "none" with an empty string instead of an optional: JSON gets null for
    // them, not "".
    void textOrAbsent(const QString& value)
    {
        if (value.isEmpty())
            absent();
        else
            text(value);
    }
};

// Decides by protocol alone, so a UDP entry gives absent remote cells whatever its remoteAddress
// and remotePort hold.
bool hasRemoteSide(const PortEntry& e) { return e.protocol == PortProtocol::tcp; }

struct Column {
    // Written between quotes without escaping, so it must hold nothing that JSON would need
    // escaped.
    const char* key;         // JSON
    const char16_t* header;  // CSV
    // Must call the sink exactly once on every path. CSV counts cells by these calls, and JSON has
    // already written the key, so a skipped call would shift the row or leave a key without a
    // value, and a second call would break both.
    void (*cell)(CellSink&, const PortEntry&, const QTimeZone&);
};

// Every field of the row and of its process, in the order of the table and
// then of the panel.
const std::array<Column, 20> columns{{
    {"protocol", u"Протокол", [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.text(e.protocolLabel()); }},
    {"localAddress", u"Локальный адрес",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.text(e.localAddress); }},
    {"localPort", u"Локальный порт", [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.number(e.localPort); }},
    {"localPortName", u"Служба порта",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.textOrAbsent(e.localPortName); }},
    {"remoteAddress", u"Удалённый адрес",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) {
         if (hasRemoteSide(e))
             s.text(e.remoteAddress);
         else
             s.absent();
     }},
    {"remotePort", u"Удалённый порт",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) {
         if (hasRemoteSide(e))
             s.number(e.remotePort);
         else
             s.absent();
     }},
    {"remotePortName", u"Служба удалённого порта",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.textOrAbsent(e.remotePortName); }},
    {"state", u"Состояние",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) {
         if (e.state == TcpState::none)
             s.absent();
         else
             s.text(label(e.state));
     }},
    {"pid", u"PID", [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.number(e.pid); }},
    {"processName", u"Процесс", [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.text(e.processName); }},
    {"processPath", u"Путь",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.optionalText(e.processPath); }},
    {"imageDeleted", u"Файл удалён", [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.flag(e.imageDeleted); }},
    {"services", u"Службы", [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.list(e.services); }},
    {"commandLine", u"Командная строка",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.optionalText(e.commandLine); }},
    {"user", u"Пользователь", [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.optionalText(e.user); }},
    {"startTime", u"Запущен",
     [](CellSink& s, const PortEntry& e, const QTimeZone& zone) {
         if (e.processStartTime)
             s.text(dateTimeOfFileTime(*e.processStartTime, zone).toString(Qt::ISODate));
         else
             s.absent();
     }},
    {"parentPid", u"PID родителя",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) {
         if (e.parentPid)
             s.number(*e.parentPid);
         else
             s.absent();
     }},
    {"parentName", u"Родительский процесс",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) { s.textOrAbsent(e.parentName); }},
    // The system's own counts, absent wherever it gave none.
    {"bytesReceived", u"Получено (байт)",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) {
         // The counter's own flag decides, not the number: a connection counted at zero bytes is
         // written as 0, not as absent.
         if (e.traffic.isCounted())
             s.number(e.traffic.received);
         else
             s.absent();
     }},
    {"bytesSent", u"Отправлено (байт)",
     [](CellSink& s, const PortEntry& e, const QTimeZone&) {
         if (e.traffic.isCounted())
             s.number(e.traffic.sent);
         else
             s.absent();
     }},
}};

// --- TSV --------------------------------------------------------------------

QByteArray tsvText(const QString& text)
{
    QByteArray out;
    appendTsvText(out, text);
    return out;
}

// Texts that share their data are equal without a look at their characters,
// as the texts of one process's entries mostly do.
bool sameText(const QString& a, const QString& b)
{
    // The size is compared along with the pointer because two strings may begin at the same data
    // and differ in length. Different pointers prove nothing, so the characters are compared then.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Compares just what the cached process text in writeTsv() is built from, apart from the pid,
// which is the cache's key. A column added to that text must be compared here too, or rows would
// repeat a stale value.
bool sameProcessColumns(const PortEntry& a, const PortEntry& b)
{
    // The has_value() test comes first, so once a's path is known to be present, b's can be
    // dereferenced as well.
    return sameText(a.processName, b.processName) && a.processPath.has_value() == b.processPath.has_value()
           && (!a.processPath || sameText(*a.processPath, *b.processPath)) && a.services == b.services;
}

// The document's bytes, handed to the sink a piece of some tens of kilobytes
// at a time: a document never sits whole in memory, however long its rows.
class Pieces {
public:
    // The extra 4096 bytes leave room for the row that crosses the limit; a longer row just makes
    // the buffer grow. The sink is kept by reference and must outlive this object.
    explicit Pieces(const ExportSink& sink) : m_sink(sink) { m_out.reserve(PieceSize + 4096); }

    // Writers hold this reference for the whole document; next() and flush() empty the same array
    // in place, so it stays valid between pieces.
    QByteArray& out() { return m_out; }
    // Hands the bytes on once they make a piece; false when the sink refused them.
    bool next() { return m_out.size() < PieceSize || flush(); }
    bool flush()
    {
        // The sink never sees an empty piece. An empty TSV list therefore succeeds without one
        // call to it.
        if (m_out.isEmpty())
            return true;
        // The sink gets a view of the buffer that the next rows overwrite, so it must use or copy
        // the bytes before it returns.
        const bool taken = m_sink(m_out);
        m_out.resize(0);  // keeps the capacity for the next piece
        return taken;
    }

private:
    // A threshold, not a maximum: with 65,500 bytes waiting, a 100-byte row is added whole and a
    // piece of 65,600 goes out.
    static constexpr qsizetype PieceSize = 64 * 1024;
    const ExportSink& m_sink;
    QByteArray m_out;
};

}  // namespace

bool writeTsv(const PortEntryList& entries, const ExportSink& sink)
{
    // Tens of thousands of lines share a few labels, a few addresses and a
    // few processes: each label is encoded once, an address once while the
    // entries go on sharing its text, and the process columns are reused for
    // the next entry of the same pid while they are the same.
    struct ProcessColumns {
        // The entry that text was made from, null in a fresh slot. It is not owned: the list being
        // written keeps the entry alive for the length of the call.
        const PortEntry* first = nullptr;
        QByteArray text;
    };
    QHash<quint32, ProcessColumns> processes;
    std::array<QByteArray, 4> protocolLabels;  // by protocol and family
    for (const PortProtocol protocol : {PortProtocol::tcp, PortProtocol::udp}) {
        for (const bool isIpV6 : {false, true}) {
            std::u16string label;
            EntryTextWriter::appendProtocolLabel(label, protocol, isIpV6);
            // UDP adds 2 and IPv6 adds 1: TCP over IPv4 is 0, TCP over IPv6 is 1, then UDP 2 and
            // 3. The row loop computes the same index, so the two must change together.
            protocolLabels[std::size_t(protocol == PortProtocol::udp) * 2 + isIpV6] =
                tsvText(QString::fromStdU16String(label));
        }
    }
    // Indexed by the state's value, with none as the highest index; an enumerator placed after
    // none would fall outside the array.
    std::array<QByteArray, std::size_t(TcpState::none) + 1> stateLabels;  // made when first met
    const QByteArray noEndpoint = tsvText(missingText);

    // The address part of one column's endpoint, kept with the text it was
    // made from; the same shared text (equal data and length) is the same
    // address, so the check costs no comparison of characters.
    struct EncodedAddress {
        // Holding the string, not just its pointer, keeps its data alive. Otherwise a freed buffer
        // could be reused for another address and match by mistake.
        QString address;
        QByteArray text;
    };
    std::u16string scratch;
    const auto appendEndpoint = [&](QByteArray& out, EncodedAddress& cached, const QString& address,
                                    quint16 port) {
        // The test for empty text forces the first encoding, since an empty address could match
        // the default-made one in the cache. An equal address in another buffer is merely encoded
        // again.
        if (address.constData() != cached.address.constData() || address.size() != cached.address.size()
            || cached.text.isEmpty()) {
            scratch.clear();
            EntryTextWriter::appendEndpointAddress(scratch, address);
            cached.address = address;
            cached.text.clear();
            appendTsvText(cached.text, QStringView(scratch.data(), qsizetype(scratch.size())));
        }
        out += cached.text;
        // An empty address gets only what appendEndpointAddress() made of it, with no colon or
        // port.
        if (address.isEmpty())
            return;
        // The longest content is ":65535", six characters, so to_chars() cannot run out of room.
        // It writes no terminator, hence the append by length.
        char digits[8];
        digits[0] = ':';
        const char* end = std::to_chars(digits + 1, digits + sizeof(digits), port).ptr;
        out.append(digits, end - digits);
    };
    EncodedAddress local;
    EncodedAddress remote;
    // Means nothing until process is set: 0 is a pid an entry can have, so the loop tests the
    // pointer first.
    quint32 processPid = 0;
    ProcessColumns* process = nullptr;  // of processPid

    Pieces pieces(sink);
    QByteArray& out = pieces.out();
    for (const PortEntryPtr& e : entries) {
        out += protocolLabels[std::size_t(e->protocol == PortProtocol::udp) * 2 + e->isIpV6];
        out += '\t';
        appendEndpoint(out, local, e->localAddress, e->localPort);
        out += '\t';
        if (e->protocol == PortProtocol::udp)
            out += noEndpoint;
        else
            appendEndpoint(out, remote, e->remoteAddress, e->remotePort);
        out += '\t';
        QByteArray& state = stateLabels[std::size_t(e->state)];
        // Empty means not encoded yet, so each label is made on its first use.
        if (state.isEmpty())
            state = tsvText(label(e->state));
        out += state;
        // A run of entries with one pid skips the hash lookup.
        if (!process || processPid != e->pid) {
            processPid = e->pid;
            // A pointer into the hash is good only until the next insertion. Insertions happen on
            // this line alone, which replaces the pointer at the same time.
            process = &processes[e->pid];
        }
        // The pid alone is not enough, as entries of one pid may differ in name, path or services.
        // The text is then rebuilt, so alternating values cost time but still come out right.
        if (!process->first || !sameProcessColumns(*process->first, *e)) {
            process->first = e.get();
            // Holds the rest of the row from the tab after the state to the line feed, such as
            // "\t1234\tname\tpath\tservices\n", so a reused text completes the line in one append.
            process->text = '\t' + QByteArray::number(e->pid) + '\t' + tsvText(e->processName) + '\t'
                + tsvText(e->processPath.value_or(missingText)) + '\t'
                + tsvText(e->services.join(u',')) + '\n';
        }
        out += process->text;
        // Asked only after a whole row, so no piece ends in the middle of one.
        if (!pieces.next())
            return false;
    }
    return pieces.flush();
}

namespace {

// --- CSV --------------------------------------------------------------------

class CsvRow final : public CellSink {
public:
    explicit CsvRow(QByteArray& out) : m_out(out) {}
    void text(const QString& value) override { separate(); appendCsvText(m_out, value); }
    void number(quint64 value) override { separate(); m_out += QByteArray::number(value); }
    // Goes through text(), which writes the separator; calling separate() here too would add an
    // empty cell. The same holds for list().
    void flag(bool value) override { text(value ? QStringLiteral("да") : QStringLiteral("нет")); }
    void list(const QStringList& values) override { text(values.join(QStringLiteral(", "))); }
    // The separator alone makes the empty cell: a value, an absent one and a value give "a,,c".
    void absent() override { separate(); }
    void end() { m_out += "\r\n"; }

private:
    void separate()
    {
        // Counts cells instead of looking at the output, so an absent first cell still gets its
        // comma before the second.
        if (m_cells++ > 0)
            m_out += ',';
    }
    QByteArray& m_out;
    int m_cells = 0;
};

bool writeCsv(const PortEntryList& entries, const ExportSink& sink, const QTimeZone& zone)
{
    Pieces pieces(sink);
    QByteArray& out = pieces.out();
    // The byte-order mark goes straight to the buffer ahead of the header. With no entries, the
    // mark and the header are still written by the final flush.
    out += "\xEF\xBB\xBF";
    CsvRow header(out);
    for (const Column& column : columns)
        header.text(QString::fromUtf16(column.header));
    header.end();
    for (const PortEntryPtr& e : entries) {
        // A new object for each entry, because the cell count must start again from zero.
        CsvRow row(out);
        for (const Column& column : columns)
            column.cell(row, *e, zone);
        row.end();
        if (!pieces.next())
            return false;
    }
    return pieces.flush();
}

// --- JSON -------------------------------------------------------------------

class JsonObject final : public CellSink {
public:
    // Opens the object at once; end() must be called to close it, as destruction writes nothing.
    explicit JsonObject(QByteArray& out) : m_out(out) { m_out += '{'; }
    // Must be followed by exactly one value call, since the value methods write neither key nor
    // comma.
    void key(const char* name)
    {
        if (m_fields++ > 0)
            m_out += ", ";
        m_out += '"';
        m_out += name;
        m_out += "\": ";
    }
    void text(const QString& value) override { appendJsonString(m_out, value); }
    void number(quint64 value) override { m_out += QByteArray::number(value); }
    void flag(bool value) override { m_out += value ? "true" : "false"; }
    void list(const QStringList& values) override
    {
        m_out += '[';
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_out += ", ";
            appendJsonString(m_out, values[i]);
        }
        m_out += ']';
    }
    void absent() override { m_out += "null"; }
    void end() { m_out += '}'; }

private:
    QByteArray& m_out;
    int m_fields = 0;
};

bool writeJson(const PortEntryList& entries, const ExportSink& sink, const QTimeZone& zone)
{
    Pieces pieces(sink);
    QByteArray& out = pieces.out();
    if (entries.isEmpty()) {
        out += "[]\n";
        return pieces.flush();
    }
    out += "[\n";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        out += "  ";
        JsonObject object(out);
        for (const Column& column : columns) {
            object.key(column.key);
            column.cell(object, *entries[i], zone);
        }
        object.end();
        // JSON allows no comma after the last element: of two entries, the first ends with ",\n"
        // and the second with "\n".
        out += i + 1 < entries.size() ? ",\n" : "\n";
        if (!pieces.next())
            return false;
    }
    out += "]\n";
    return pieces.flush();
}

}  // namespace

// The match is exact, so "CSV" gives nothing here; exportFormatOfFile() lowers the case before it
// asks.
std::optional<ExportFormat> exportFormatNamed(QStringView name)
{
    // A new format has to be added to this list as well, or its name will not be recognised.
    for (const ExportFormat format : {ExportFormat::tsv, ExportFormat::csv, ExportFormat::json}) {
        if (name == exportSuffix(format))
            return format;
    }
    return std::nullopt;
}

std::optional<ExportFormat> exportFormatOfFile(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    // A dot before the last separator belongs to a directory: "out.csv/ports" has no suffix. The
    // test for a negative dot is needed as well, since with neither character both positions are
    // -1.
    if (dot < 0 || dot < slash)
        return std::nullopt;
    // Only the part after the last dot counts: "ports.old.CSV" gives csv, while "ports." leaves an
    // empty name that matches no format.
    return exportFormatNamed(fileName.mid(dot + 1).toString().toLower());
}

QString exportSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::tsv: return QStringLiteral("tsv");
    case ExportFormat::csv: return QStringLiteral("csv");
    case ExportFormat::json: return QStringLiteral("json");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

bool writeExport(const PortEntryList& entries, ExportFormat format, const ExportSink& sink, const QTimeZone& zone)
{
    switch (format) {
    case ExportFormat::tsv: return writeTsv(entries, sink);
    case ExportFormat::csv: return writeCsv(entries, sink, zone);
    case ExportFormat::json: return writeJson(entries, sink, zone);
    }
    return false;
}

QByteArray exportDocument(const PortEntryList& entries, ExportFormat format, const QTimeZone& zone)
{
    QByteArray document;
    // This sink takes every piece, so the result needs no check. It copies each one, as the view
    // does not outlast the call.
    writeExport(entries, format, [&document](QByteArrayView piece) {
        document += piece;
        return true;
    }, zone);
    return document;
}

std::optional<QString> saveExport(const QString& path, const PortEntryList& entries, ExportFormat format,
                                  const QTimeZone& zone)
{
    // Until commit() the rows go to a temporary file beside the target; a
    // QSaveFile left without commit() removes it, so every way out below
    // leaves the target as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("файл не создать (%1)").arg(file.errorString());
    try {
        const bool written = writeExport(entries, format, [&file](QByteArrayView piece) {
            // A short write counts as a refusal, just like the -1 of an error, and stops the
            // writer at this piece.
            return file.write(piece.data(), piece.size()) == piece.size();
        }, zone);
        if (!written)
            return QStringLiteral("ошибка записи (%1)").arg(file.errorString());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("не хватило памяти");
    }
    // commit() flushes, and only then renames over the target; a full disk
    // shows here at the latest.
    if (!file.commit())
        return QStringLiteral("ошибка записи (%1)").arg(file.errorString());
    // Here nothing means success; a value is the message to show.
    return std::nullopt;
}

}  // namespace tavrel
