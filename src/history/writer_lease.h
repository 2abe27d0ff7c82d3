// SPDX-License-Identifier: MIT
#pragma once

// One writer of a history file at a time: a lock file beside it that names
// the process holding it. A window and a recorder may run at once; one writes
// while the other waits its turn.

#include <QLockFile>
#include <QString>

#include <memory>

namespace tavrel::history {

class WriterLease {
public:
    enum class Refusal { none, heldElsewhere, cannotMake };

    // The lease of the file at `filePath`, or null with why not. A lock file
    // left by a process that ended is taken over at once, and so is one that
    // names this very process while none of its writers holds it: an earlier
    // process had the same id (Windows reuses them, and Wine numbers its
    // processes anew whenever its server starts), and waiting for it would
    // wait for ever.
    static std::unique_ptr<WriterLease> take(const QString& filePath, Refusal* refusal);

    ~WriterLease();
    WriterLease(const WriterLease&) = delete;
    WriterLease& operator=(const WriterLease&) = delete;

private:
    WriterLease(std::unique_ptr<QLockFile> lock, QString lockPath);

    std::unique_ptr<QLockFile> m_lock;
    QString m_lockPath;
};

}  // namespace tavrel::history
