// SPDX-License-Identifier: MIT
// Writes the history as fast as it can, for the crash test to kill at a
// random moment: batch n (from the first argument on) opens 200 lives of pid
// n at time n and closes those of batch n - 1. After each batch is
// committed its number is printed, so the test knows what must be there.
//   heavy_writer <history file> <first batch number>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "fake_scanner.h"
#include "history/history_writer.h"

using namespace tavrel;

namespace {

PortEntryList livesOf(long n)
{
    PortEntryList entries;
    for (int i = 0; i < 200; ++i) {
        test::EntryBuilder builder = test::tcpEntry(quint16(1 + i), quint32(n));
        builder.entry.commandLine = QStringLiteral("/usr/bin/server --id %1 --batch %2").arg(i).arg(n);
        entries.append(builder.build());
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    history::WriterSettings settings;
    settings.path = QString::fromLocal8Bit(argv[1]);
    settings.maxQueuedBatches = 1 << 20;  // nothing dropped: every batch must land
    history::HistoryWriter writer(settings);
    for (long n = std::atol(argv[2]);; ++n) {
        history::HistoryBatch batch;
        batch.at = n;
        batch.opened = livesOf(n);
        batch.closed = livesOf(n - 1);
        batch.current = batch.opened;
        writer.submit(std::move(batch));
        if (!writer.flush(std::chrono::seconds(30)))
            return 1;
        std::printf("%ld\n", n);
        std::fflush(stdout);
    }
}
