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

// How each format writes a text (and keeps the bytes of a name that was not
// valid UTF-8): export/export_text.h.

namespace tavrel {

enum class ExportFormat {
    // One line a socket, tab-separated, no header: protocol, local, remote,
    // state, pid, process, path (or "—"), services joined by ','. A tab, line
    // feed, carriage return or backslash inside a value is written \t \n \r \\.
    tsv,
    // UTF-8 with a byte-order mark, a header row, fields quoted as RFC 4180
    // asks, lines ended by CR LF; no piece of a field that a spreadsheet
    // splitting on ',' or on ';' sees is taken for a formula.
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

// Takes the next piece of a document; false stops the writing.
using ExportSink = std::function<bool(QByteArrayView)>;

// The document for `entries`, in their order, in pieces of some tens of
// kilobytes (one row at least), each handed to `sink` as soon as it is made:
// a long document never sits whole in memory. Start times are written in
// `zone` with its offset (ISO 8601). False when the sink refused a piece;
// no piece follows a refused one.
bool writeExport(const PortEntryList& entries, ExportFormat format, const ExportSink& sink,
                 const QTimeZone& zone = QTimeZone::systemTimeZone());
// The same for TSV, which has no time in it.
bool writeTsv(const PortEntryList& entries, const ExportSink& sink);

// The whole document at once, for short lists.
QByteArray exportDocument(const PortEntryList& entries, ExportFormat format,
                          const QTimeZone& zone = QTimeZone::systemTimeZone());

// Writes the document to `path`, piece by piece, through a temporary file
// beside it that replaces the target only once it is complete: a failure
// (the file cannot be made, a write fails, the disk is full, memory runs
// out) leaves the target as it was, and no partial file. Gives the reason of
// a failure, in Russian, nothing on success.
std::optional<QString> saveExport(const QString& path, const PortEntryList& entries, ExportFormat format,
                                  const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace tavrel
