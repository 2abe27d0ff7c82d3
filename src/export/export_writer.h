// SPDX-License-Identifier: MIT
#pragma once

// Entries written out as a document: the window's "Экспорт…" (CSV or JSON,
// every field of the row and of its process) and the scan tool (TSV, CSV or
// JSON). One writer, so a file from either says the same.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <functional>
#include <optional>

#include "models/port_entry.h"

namespace tavrel {

enum class ExportFormat {
    // One line a socket, tab-separated, no header: protocol, local, remote,
    // state, pid, process, path (or "—"), services joined by ','. A tab, line
    // feed, carriage return or backslash inside a value is written \t \n \r \\.
    tsv,
    // UTF-8 with a byte-order mark, a header row, fields quoted as RFC 4180
    // asks, lines ended by CR LF. A text that a spreadsheet would take for a
    // formula (it begins with = + - @, a tab or a carriage return) gets a
    // leading apostrophe.
    csv,
    // An array of objects, one a socket; an absent value is null.
    json,
};

// "tsv", "csv" or "json"; nothing for any other name.
std::optional<ExportFormat> exportFormatNamed(QStringView name);
// By the file name's suffix (.csv, .json or .tsv, in any case); nothing for
// another suffix or none.
std::optional<ExportFormat> exportFormatOfFile(QStringView fileName);
// The suffix the format's files take, without the dot.
QString exportSuffix(ExportFormat format);

// The moment a FILETIME tick count (100 ns since 1601-01-01 UTC) names, in `zone`.
QDateTime dateTimeOfFileTime(quint64 ticks, const QTimeZone& zone);

// The whole document for `entries`, in their order. Start times are written
// in `zone` with its offset (ISO 8601).
QByteArray exportDocument(const PortEntryList& entries, ExportFormat format,
                          const QTimeZone& zone = QTimeZone::systemTimeZone());

// The TSV document for `entries` in pieces of some tens of kilobytes, each
// handed to `sink` in order as soon as it is written, so that a long document
// never sits whole in memory. A sink that returns false stops the writing;
// so does writeTsv, which returns false then.
bool writeTsv(const PortEntryList& entries, const std::function<bool(QByteArrayView)>& sink);

// Writes the document to `path` through a temporary file beside it that
// replaces the target only once it is complete: a failure leaves the target
// as it was, and no partial file. Gives the reason of a failure, nothing on
// success.
std::optional<QString> saveExport(const QString& path, const PortEntryList& entries, ExportFormat format,
                                  const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tavrel
