// SPDX-License-Identifier: MIT
#include "history/writer_lease.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

#include <mutex>

namespace tavrel::history {

namespace {

// The lock files this process's writers hold, by their absolute path.
std::mutex heldMutex;
// Callers hold heldMutex for as long as they use the returned set, since the reference itself
// carries no lock.
QSet<QString>& heldHere()
{
    static QSet<QString> paths;
    return paths;
}

// Only the process id is compared; the host and application names are read because getLockInfo
// fills them too. A lock file that cannot be read gives false.
bool namesThisProcess(const QLockFile& lock)
{
    qint64 pid = 0;
    QString hostName;
    QString appName;
    return lock.getLockInfo(&pid, &hostName, &appName) && pid == QCoreApplication::applicationPid();
}

}  // namespace

std::unique_ptr<WriterLease> WriterLease::take(const QString& filePath, Refusal* refusal)
{
    const QString lockPath = QFileInfo(filePath + QStringLiteral(".writer")).absoluteFilePath();
    auto lock = std::make_unique<QLockFile>(lockPath);
    // Only a live holder keeps the lease, however old its file.
    lock->setStaleLockTime(0);
    // Held to the end, so that trying the lock and recording its path are one step to other
    // threads.
    std::lock_guard guard(heldMutex);
    bool locked = lock->tryLock(0);
    // If this process has id 412 and the file names 412, the lock is ours only when heldHere() has
    // the path; otherwise the file is removed and tried once more.
    if (!locked && lock->error() == QLockFile::LockFailedError && !heldHere().contains(lockPath)
        && namesThisProcess(*lock)) {
        lock->removeStaleLockFile();
        locked = lock->tryLock(0);
    }
    if (!locked) {
        *refusal = lock->error() == QLockFile::LockFailedError ? Refusal::heldElsewhere : Refusal::cannotMake;
        return nullptr;
    }
    heldHere().insert(lockPath);
    *refusal = Refusal::none;
    return std::unique_ptr<WriterLease>(new WriterLease(std::move(lock), lockPath));
}

WriterLease::WriterLease(std::unique_ptr<QLockFile> lock, QString lockPath)
    : m_lock(std::move(lock)), m_lockPath(std::move(lockPath))
{
}

WriterLease::~WriterLease()
{
    // Unlocking and forgetting the path share the mutex: were the path forgotten first, take()
    // could remove a lock file still in use.
    std::lock_guard guard(heldMutex);
    m_lock->unlock();
    heldHere().remove(m_lockPath);
}

}  // namespace tavrel::history
