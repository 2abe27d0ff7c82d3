// SPDX-License-Identifier: MIT
// bench_export_memory: the peak resident memory an export adds, at several
// row counts, each row with a 32 kB command line (the worst the system gives).
// Writing the file in pieces should cost the same at every count; the whole
// document built in memory first (as a reference) grows with it.
//
//   bench_export_memory [--format csv|json] [--rows N,N,...] [--folder PATH]
//
// One line per count: rows, document size, peak growth while saving in
// pieces, and peak growth while building the whole document in memory.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "export/export_writer.h"

namespace {

// The peak resident set (VmHWM) in KiB.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Sets the peak back to what is resident now (Linux: clear_refs 5).
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

tavrel::PortEntryList rows(int count)
{
    // One command line shared by every entry of a process, as a scan's are:
    // the entries cost little, the document 32 kB a row.
    const QString commandLine = QStringLiteral("/usr/bin/worker ") + QString(32 * 1024, u'a');
    tavrel::PortEntryList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        tavrel::PortEntry entry;
        entry.protocol = tavrel::PortProtocol::tcp;
        entry.localAddress = QStringLiteral("127.0.0.1");
        entry.localPort = quint16(1024 + i % 60000);
        entry.remoteAddress = QStringLiteral("0.0.0.0");
        entry.state = tavrel::TcpState::listen;
        entry.pid = 4000 + quint32(i % 100);
        entry.processName = QStringLiteral("worker");
        entry.processPath = QStringLiteral("/usr/bin/worker");
        entry.commandLine = commandLine;
        entries.append(std::make_shared<const tavrel::PortEntry>(entry));
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv)
{
    tavrel::ExportFormat format = tavrel::ExportFormat::json;
    QList<int> counts{500, 2000, 8000};
    QString folder = QDir::tempPath();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--format") == 0) {
            format = tavrel::exportFormatNamed(QString::fromUtf8(argv[i + 1])).value_or(format);
        } else if (std::strcmp(argv[i], "--rows") == 0) {
            counts.clear();
            for (const QByteArray& n : QByteArray(argv[i + 1]).split(','))
                counts.append(n.toInt());
        } else if (std::strcmp(argv[i], "--folder") == 0) {
            folder = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    QTemporaryDir dir(folder + QStringLiteral("/export-bench-XXXXXX"));
    std::printf("%8s %14s %22s %22s\n", "rows", "document MiB", "in pieces: +peak MiB", "whole: +peak MiB");
    for (const int count : counts) {
        const tavrel::PortEntryList entries = rows(count);
        const QString path = dir.filePath(QStringLiteral("ports.") + tavrel::exportSuffix(format));

        resetPeak();
        const long before = peakKiB();
        const std::optional<QString> failure = tavrel::saveExport(path, entries, format);
        const long streamed = peakKiB() - before;
        if (failure) {
            std::fprintf(stderr, "%s\n", failure->toLocal8Bit().constData());
            return 1;
        }
        const double size = double(QFile(path).size()) / (1024 * 1024);
        QFile::remove(path);

        resetPeak();
        const long wholeBefore = peakKiB();
        const qsizetype wholeSize = tavrel::exportDocument(entries, format).size();
        const long whole = peakKiB() - wholeBefore;
        (void)wholeSize;

        std::printf("%8d %14.1f %22.1f %22.1f\n", count, size, streamed / 1024.0, whole / 1024.0);
    }
    return 0;
}
