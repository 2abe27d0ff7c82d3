// SPDX-License-Identifier: MIT
#include "export/export_writer.h"

#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <charconv>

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
    virtual void absent() = 0;

    void optionalText(const std::optional<QString>& value)
    {
        if (value)
            text(*value);
        else
            absent();
    }
    void textOrAbsent(const QString& value)
    {
        if (value.isEmpty())
            absent();
        else
            text(value);
    }
};

bool hasRemoteSide(const PortEntry& e) { return e.protocol == PortProtocol::tcp; }

struct Column {
    const char* key;         // JSON
    const char16_t* header;  // CSV
    void (*cell)(CellSink&, const PortEntry&, const QTimeZone&);
};

// Every field of the row and of its process, in the order of the table and
// then of the panel.
const std::array<Column, 18> columns{{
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
}};

// --- TSV --------------------------------------------------------------------

void appendTsvText(QByteArray& out, QStringView text)
{
    // Addresses, ports and labels are ASCII with nothing to escape: their
    // code units are the bytes, written in place without a UTF-8 copy.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t unit = c.unicode();
        return unit < 0x80 && unit != u'\t' && unit != u'\n' && unit != u'\r' && unit != u'\\';
    });
    if (plain) {
        const qsizetype at = out.size();
        out.resize(at + text.size());
        std::transform(text.begin(), text.end(), out.data() + at,
                       [](QChar c) { return char(c.unicode()); });
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
}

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
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameProcessColumns(const PortEntry& a, const PortEntry& b)
{
    return sameText(a.processName, b.processName) && a.processPath.has_value() == b.processPath.has_value()
           && (!a.processPath || sameText(*a.processPath, *b.processPath)) && a.services == b.services;
}

}  // namespace

bool writeTsv(const PortEntryList& entries, const std::function<bool(QByteArrayView)>& sink)
{
    // Tens of thousands of lines share a few labels, a few addresses and a
    // few processes: each label is encoded once, an address once while the
    // entries go on sharing its text, and the process columns are reused for
    // the next entry of the same pid while they are the same.
    struct ProcessColumns {
        const PortEntry* first = nullptr;
        QByteArray text;
    };
    QHash<quint32, ProcessColumns> processes;
    std::array<QByteArray, 4> protocolLabels;  // by protocol and family
    for (const PortProtocol protocol : {PortProtocol::tcp, PortProtocol::udp}) {
        for (const bool isIpV6 : {false, true}) {
            std::u16string label;
            EntryTextWriter::appendProtocolLabel(label, protocol, isIpV6);
            protocolLabels[std::size_t(protocol == PortProtocol::udp) * 2 + isIpV6] =
                tsvText(QString::fromStdU16String(label));
        }
    }
    std::array<QByteArray, std::size_t(TcpState::none) + 1> stateLabels;  // made when first met
    const QByteArray noEndpoint = tsvText(missingText);

    // The address part of one column's endpoint, kept with the text it was
    // made from; the same shared text (equal data and length) is the same
    // address, so the check costs no comparison of characters.
    struct EncodedAddress {
        QString address;
        QByteArray text;
    };
    std::u16string scratch;
    const auto appendEndpoint = [&](QByteArray& out, EncodedAddress& cached, const QString& address,
                                    quint16 port) {
        if (address.constData() != cached.address.constData() || address.size() != cached.address.size()
            || cached.text.isEmpty()) {
            scratch.clear();
            EntryTextWriter::appendEndpointAddress(scratch, address);
            cached.address = address;
            cached.text.clear();
            appendTsvText(cached.text, QStringView(scratch.data(), qsizetype(scratch.size())));
        }
        out += cached.text;
        if (address.isEmpty())
            return;
        char digits[8];
        digits[0] = ':';
        const char* end = std::to_chars(digits + 1, digits + sizeof(digits), port).ptr;
        out.append(digits, end - digits);
    };
    EncodedAddress local;
    EncodedAddress remote;
    quint32 processPid = 0;
    ProcessColumns* process = nullptr;  // of processPid

    constexpr qsizetype PieceSize = 64 * 1024;
    QByteArray out;
    out.reserve(PieceSize + 4096);
    for (const PortEntryPtr& e : entries) {
        if (out.size() >= PieceSize) {
            if (!sink(out))
                return false;
            out.resize(0);
        }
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
        if (state.isEmpty())
            state = tsvText(label(e->state));
        out += state;
        if (!process || processPid != e->pid) {
            processPid = e->pid;
            process = &processes[e->pid];
        }
        if (!process->first || !sameProcessColumns(*process->first, *e)) {
            process->first = e.get();
            process->text = '\t' + QByteArray::number(e->pid) + '\t' + tsvText(e->processName) + '\t'
                + tsvText(e->processPath.value_or(missingText)) + '\t'
                + tsvText(e->services.join(u',')) + '\n';
        }
        out += process->text;
    }
    return out.isEmpty() || sink(out);
}

namespace {

QByteArray tsvDocument(const PortEntryList& entries)
{
    QByteArray document;
    document.reserve(entries.size() * 128);
    writeTsv(entries, [&document](QByteArrayView piece) {
        document += piece;
        return true;
    });
    return document;
}

// --- CSV --------------------------------------------------------------------

// A leading character by which a spreadsheet starts a formula (or, for tab
// and carriage return, hides one behind white space).
bool looksLikeFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r': return true;
    default: return false;
    }
}

void appendCsvText(QByteArray& out, const QString& text)
{
    const QString safe = looksLikeFormula(text) ? u'\'' + text : text;
    const bool quoted = safe.contains(u'"') || safe.contains(u',') || safe.contains(u'\n') || safe.contains(u'\r');
    if (!quoted) {
        out += safe.toUtf8();
        return;
    }
    out += '"';
    out += QString(safe).replace(u'"', QStringLiteral("\"\"")).toUtf8();
    out += '"';
}

class CsvRow final : public CellSink {
public:
    explicit CsvRow(QByteArray& out) : m_out(out) {}
    void text(const QString& value) override { separate(); appendCsvText(m_out, value); }
    void number(quint64 value) override { separate(); m_out += QByteArray::number(value); }
    void flag(bool value) override { text(value ? QStringLiteral("да") : QStringLiteral("нет")); }
    void list(const QStringList& values) override { text(values.join(QStringLiteral(", "))); }
    void absent() override { separate(); }
    void end() { m_out += "\r\n"; }

private:
    void separate()
    {
        if (m_cells++ > 0)
            m_out += ',';
    }
    QByteArray& m_out;
    int m_cells = 0;
};

QByteArray csvDocument(const PortEntryList& entries, const QTimeZone& zone)
{
    QByteArray out("\xEF\xBB\xBF");
    out.reserve(entries.size() * 256 + 512);
    CsvRow header(out);
    for (const Column& column : columns)
        header.text(QString::fromUtf16(column.header));
    header.end();
    for (const PortEntryPtr& e : entries) {
        CsvRow row(out);
        for (const Column& column : columns)
            column.cell(row, *e, zone);
        row.end();
    }
    return out;
}

// --- JSON -------------------------------------------------------------------

// A JSON string. Text from the system may hold a lone surrogate (a file name
// that was not valid UTF-8): it is kept as its \u escape rather than lost.
void appendJsonString(QByteArray& out, const QString& text)
{
    static const char16_t hex[] = u"0123456789abcdef";
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'"';
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            escaped += text[i];
            escaped += text[++i];
            continue;
        }
        switch (u) {
        case u'"': escaped += u"\\\""; continue;
        case u'\\': escaped += u"\\\\"; continue;
        case u'\n': escaped += u"\\n"; continue;
        case u'\r': escaped += u"\\r"; continue;
        case u'\t': escaped += u"\\t"; continue;
        case u'\b': escaped += u"\\b"; continue;
        case u'\f': escaped += u"\\f"; continue;
        default: break;
        }
        // Control characters must be escaped; the line and paragraph
        // separators are, so that the text is also valid JavaScript.
        if (u < 0x20 || u == 0x2028 || u == 0x2029 || QChar::isSurrogate(u)) {
            escaped += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                escaped += QChar(hex[(u >> shift) & 0xF]);
        } else {
            escaped += text[i];
        }
    }
    escaped += u'"';
    out += escaped.toUtf8();
}

class JsonObject final : public CellSink {
public:
    explicit JsonObject(QByteArray& out) : m_out(out) { m_out += '{'; }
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

QByteArray jsonDocument(const PortEntryList& entries, const QTimeZone& zone)
{
    if (entries.isEmpty())
        return "[]\n";
    QByteArray out("[\n");
    out.reserve(entries.size() * 512 + 4);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        out += "  ";
        JsonObject object(out);
        for (const Column& column : columns) {
            object.key(column.key);
            column.cell(object, *entries[i], zone);
        }
        object.end();
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    out += "]\n";
    return out;
}

}  // namespace

std::optional<ExportFormat> exportFormatNamed(QStringView name)
{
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
    if (dot < 0 || dot < slash)
        return std::nullopt;
    return exportFormatNamed(fileName.mid(dot + 1).toString().toLower());
}

QString exportSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::tsv: return QStringLiteral("tsv");
    case ExportFormat::csv: return QStringLiteral("csv");
    case ExportFormat::json: return QStringLiteral("json");
    }
    return QString();
}

QDateTime dateTimeOfFileTime(quint64 ticks, const QTimeZone& zone)
{
    // FILETIME counts from 1601-01-01 UTC; the Unix epoch is 11644473600 s later.
    constexpr qint64 epochOffsetMs = 11'644'473'600'000;
    const qint64 ms = qint64(ticks / 10'000) - epochOffsetMs;
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

QByteArray exportDocument(const PortEntryList& entries, ExportFormat format, const QTimeZone& zone)
{
    switch (format) {
    case ExportFormat::tsv: return tsvDocument(entries);
    case ExportFormat::csv: return csvDocument(entries, zone);
    case ExportFormat::json: return jsonDocument(entries, zone);
    }
    return QByteArray();
}

std::optional<QString> saveExport(const QString& path, const PortEntryList& entries, ExportFormat format,
                                  const QTimeZone& zone)
{
    const QByteArray document = exportDocument(entries, format, zone);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(document) != document.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        file.commit();  // removes the temporary file
        return reason;
    }
    // commit() flushes, and only then renames over the target; when it
    // fails, the temporary file is removed and the target kept.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

}  // namespace tavrel
