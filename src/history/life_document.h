// SPDX-License-Identifier: MIT
#pragma once

// Lives written out as a document, in the formats of the export and with its
// field names for the same fields, plus when each life opened and closed:
//   tsv   one line a life, no header: opened, closed (or "—"), protocol,
//         local, remote, state, pid, process, path (or "—")
//   csv   a header row and every field, as the export writes CSV
//   json  an array of objects; openedAt and closedAt in ISO 8601 with the
//         offset, closedAt null while the life is open
// Written a page at a time, so a long history never sits whole in memory.

#include <QByteArray>
#include <QTimeZone>

#include <vector>

#include "export/export_writer.h"
#include "history/socket_life.h"

namespace tavrel::history {

class LifeDocument {
public:
    LifeDocument(ExportFormat format, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // What comes before the first life (a header, an opening bracket).
    QByteArray begin() const;
    QByteArray lives(const std::vector<SocketLife>& lives);
    QByteArray end() const;

private:
    ExportFormat m_format;
    QTimeZone m_zone;
    bool m_first = true;
};

}  // namespace tavrel::history
