// SPDX-License-Identifier: MIT
#pragma once

// The entries of one scan, made from its socket rows and what was read of each
// owning process.

#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <vector>

#include "models/port_entry.h"
#include "native/port_names.h"
#include "native/win32_ports.h"

namespace tavrel {

// What one process's entries share: read once per pid, its texts made once.
struct ScanProcess {
    QString name;
    std::optional<QString> path;
    QStringList services;
    native::ProcessFacts facts;
    std::optional<QString> commandLine;
    std::optional<QString> user;
    std::optional<quint32> parentPid;
    QString parentName;
};

using ScanProcesses = std::unordered_map<quint32, ScanProcess>;

// One entry a row, in the rows' order; every row's pid is in `processes`.
// `traffic` holds each row's traffic with its rate (a meter's measure); where
// it has no item for a row, the row's own counts are taken without a rate.
PortEntryList makeEntries(const std::vector<native::RawSocketRow>& rows, const ScanProcesses& processes,
                          const native::PortNames& portNames, const std::vector<Traffic>& traffic = {});

}  // namespace tavrel
