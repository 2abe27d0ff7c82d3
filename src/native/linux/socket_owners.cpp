// SPDX-License-Identifier: MIT
#include "socket_owners.h"

#include <linux/magic.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "parallel.h"
#include "posix_io.h"

namespace tavrel::native::linuxapi {

std::uint64_t socketInodeOfLink(std::string_view link)
{
    constexpr std::string_view prefix = "socket:[";
    if (link.size() < prefix.size() + 2 || !link.starts_with(prefix) || link.back() != ']')
        return 0;
    std::uint64_t inode = 0;
    const char* first = link.data() + prefix.size();
    const char* last = link.data() + link.size() - 1;
    const auto [end, error] = std::from_chars(first, last, inode);
    return error == std::errc{} && end == last ? inode : 0;
}

std::optional<int> runnableBesidesCaller(std::string_view loadavg)
{
    // "0.50 0.40 0.30 3/456 7890": the fourth field.
    std::size_t start = 0;
    for (int field = 0; field < 3; ++field) {
        start = loadavg.find(' ', start);
        if (start == std::string_view::npos)
            return std::nullopt;
        ++start;
    }
    const char* first = loadavg.data() + start;
    const char* last = loadavg.data() + loadavg.size();
    int runnable = 0;
    const auto [end, error] = std::from_chars(first, last, runnable);
    if (error != std::errc{} || end == last || *end != '/' || runnable < 1)
        return std::nullopt;
    return runnable - 1;
}

unsigned walkThreadCount(int cores, int runnableOthers)
{
    // One thread a core that nothing else wants (the walk's own thread
    // included), but one thread found runnable at the instant of looking is
    // not taken as a busy core: a kernel worker or the shell that started us
    // is most often gone a moment later, and halving the walk for it costs
    // far more than sharing a core with it for a while. Where the cores are
    // all busy, a second thread only waits to be scheduled. No more than a
    // few threads: the kernel's per-process locks and the dentry cache stop
    // scaling well before.
    const int idle = cores - std::max(0, runnableOthers - 1);
    return static_cast<unsigned>(std::clamp(idle, 1, 4));
}

namespace {

// Failures that say nothing about the process being looked at, only that we
// could not look.
bool outOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

using Found = std::vector<std::pair<std::uint64_t, std::uint32_t>>;  // inode, pid

// One walk of <proc>/<pid>/fd over several threads. Reading a link costs a
// path lookup in the kernel for every descriptor, and a few processes may
// hold nearly all of them, so the unit of work is not a process but a batch
// of one process's descriptors: whoever opens a process's fd folder hands its
// descriptors out in batches, and every thread reads the links of whatever
// batch it takes next.
//
// Listing the folder costs the kernel nearly as much again as reading the
// links (it looks up every entry to list it). Since Linux 6.2 the folder's
// size is the number of open descriptors, n; descriptors are mostly numbered
// densely from 0, so the numbers below n are read without listing them (a
// number not open costs a failed lookup), and only the folder's entries from
// n on are listed. Without that size (older kernels, or a root that is not
// procfs, as in tests), everything is listed.
class Walk {
public:
    Walk(int procFd, bool procfs, std::vector<std::uint32_t> pids)
        : m_proc(procFd), m_procfs(procfs), m_pids(std::move(pids))
    {
    }

    // One thread's share, until nothing is left; what it finds goes to `found`.
    void work(Found& found)
    {
        std::uint32_t current = 0;  // the process this thread read last
        for (;;) {
            Task task = next(current);
            if (task.kind == Task::Finished)
                return;
            if (task.kind == Task::ReadBatch) {
                current = task.batch.pid;
                readLinks(task.batch, found);
            } else {
                current = task.pid;
                listProcess(task.pid, found);
            }
        }
    }

    int error() const { return m_error.load(); }

private:
    // Descriptors of one process to read, in its open fd folder: the numbers
    // first .. last-1, which may or may not be open, and the listed `fds`.
    struct Batch {
        std::shared_ptr<const UniqueFd> folder;
        std::uint32_t pid = 0;
        int first = 0;
        int last = 0;
        std::vector<int> fds;
    };
    struct Task {
        enum Kind { Finished, ListProcess, ReadBatch } kind = Finished;
        std::uint32_t pid = 0;
        Batch batch;
    };

    static constexpr int BatchSize = 1024;

    // The next work for a thread that read `current` last: more of that
    // process, else a process nobody has opened yet, else what is left of
    // another. Two threads reading one process's descriptors queue for its
    // descriptor table's lock in the kernel, so they keep to their own while
    // there is other work.
    Task next(std::uint32_t current)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_error.load())
                return {};
            const auto take = [&](auto batch) {
                Task task{Task::ReadBatch, 0, std::move(*batch)};
                m_batches.erase(batch);
                return task;
            };
            const auto own = std::find_if(m_batches.rbegin(), m_batches.rend(),
                                          [&](const Batch& b) { return b.pid == current; });
            if (own != m_batches.rend())
                return take(std::prev(own.base()));
            if (m_nextPid < m_pids.size()) {
                ++m_listing;
                return {Task::ListProcess, m_pids[m_nextPid++], {}};
            }
            if (!m_batches.empty())
                return take(std::prev(m_batches.end()));
            // A process still being listed may hand out more.
            if (m_listing == 0)
                return {};
            m_wake.wait(lock);
        }
    }

    void handOut(Batch batch)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_batches.push_back(std::move(batch));
        }
        m_wake.notify_one();
    }

    void fail(int error)
    {
        {
            const std::lock_guard lock(m_mutex);
            int none = 0;
            m_error.compare_exchange_strong(none, error);
        }
        m_wake.notify_all();
    }

    void listProcess(std::uint32_t pid, Found& found)
    {
        char path[16];
        const auto end = std::to_chars(path, path + sizeof(path) - 4, pid).ptr;
        std::memcpy(end, "/fd", 4);
        UniqueFd opened = openDirectory(m_proc, path);
        // Taken before anything else may set errno (the allocation below).
        const int openError = opened ? 0 : errno;
        const auto folder = std::make_shared<UniqueFd>(std::move(opened));
        Batch own{folder, pid, 0, 0, {}};
        if (*folder) {
            int counted = 0;
            struct stat status {};
            if (m_procfs && ::fstat(folder->get(), &status) == 0 && status.st_size > 0
                && status.st_size < (1 << 30)
                && ::lseek(folder->get(), status.st_size + 2, SEEK_SET) == status.st_size + 2)
                counted = static_cast<int>(status.st_size);
            own.last = std::min<int>(counted, BatchSize);
            for (int first = own.last; first < counted; first += BatchSize)
                handOut({folder, pid, first, std::min<int>(counted, first + BatchSize), {}});
            listFrom(folder, pid, counted, own);
        } else if (outOfResources(openError)) {
            // A process that is gone (ENOENT) or not ours to look at (EACCES)
            // is skipped; running out of descriptors is no answer about it.
            fail(openError);
        }
        {
            const std::lock_guard lock(m_mutex);
            --m_listing;
        }
        m_wake.notify_all();
        readLinks(own, found);
    }

    // Lists the open folder from its current position (descriptor `from` on),
    // handing out full batches and leaving the rest in `own`.
    void listFrom(const std::shared_ptr<UniqueFd>& folder, std::uint32_t pid, int from, Batch& own)
    {
        Batch batch{folder, pid, 0, 0, {}};
        const bool listed = forEachDirEntry(folder->get(), [&](std::string_view name) {
            int fd = 0;
            if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{}
                || fd < from)
                return true;
            batch.fds.push_back(fd);
            if (batch.fds.size() == static_cast<std::size_t>(BatchSize))
                handOut(std::exchange(batch, Batch{folder, pid, 0, 0, {}}));
            return !m_error.load();
        });
        if (!listed && outOfResources(errno))
            fail(errno);
        own.fds = std::move(batch.fds);
    }

    void readLinks(const Batch& batch, Found& found)
    {
        const int folder = batch.folder->get();
        const auto read = [&](int fd) {
            char name[16];
            *std::to_chars(name, name + sizeof(name) - 1, fd).ptr = '\0';
            char link[64];
            const ssize_t length = ::readlinkat(folder, name, link, sizeof(link));
            if (length < 0) {
                if (outOfResources(errno)) {
                    fail(errno);
                    return false;
                }
                // The kernel checks access once per process (ptrace rules),
                // so one refusal stands for all of its descriptors; a number
                // not open (ENOENT) is just that.
                return errno != EACCES;
            }
            if (static_cast<std::size_t>(length) < sizeof(link)) {
                if (const auto inode = socketInodeOfLink({link, static_cast<std::size_t>(length)}))
                    found.emplace_back(inode, batch.pid);
            }
            return true;
        };
        for (int fd = batch.first; fd < batch.last; ++fd) {
            if (!read(fd))
                return;
        }
        for (const int fd : batch.fds) {
            if (!read(fd))
                return;
        }
    }

    const int m_proc;
    const bool m_procfs;
    const std::vector<std::uint32_t> m_pids;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::size_t m_nextPid = 0;
    std::size_t m_listing = 0;
    std::vector<Batch> m_batches;
    std::atomic<int> m_error{0};
};

// Below this many descriptors in all, a walk takes a few milliseconds, less
// than another thread may wait to be scheduled on a busy machine.
constexpr std::int64_t ParallelFrom = 4096;

// Threads worth starting for a big walk, from what the kernel counts as
// runnable right now (the fourth field of loadavg, "runnable/total", this
// thread among them), not a load average, which still counts a minute of past
// work and would keep a walk on one thread long after a burst is over.
unsigned workerCount(int procFd)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = ::sched_getaffinity(0, sizeof(allowed), &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : static_cast<int>(std::thread::hardware_concurrency());
    int others = 0;
    if (const std::optional<std::string> text = readFileAt(procFd, "loadavg", 256))
        others = runnableBesidesCaller(*text).value_or(0);
    return walkThreadCount(cores, others);
}

// The thread count set by TAVREL_OWNER_WALK_THREADS (1 to 64), or 0. How a
// walk ends must not depend on how many threads share it, and which count it
// takes depends on the machine's idle cores at the instant it starts: tests
// and measurements set the count to see each.
unsigned threadsFromEnvironment()
{
    const char* text = std::getenv("TAVREL_OWNER_WALK_THREADS");
    if (!text)
        return 0;
    const char* last = text + std::strlen(text);
    unsigned threads = 0;
    const auto [end, error] = std::from_chars(text, last, threads);
    return error == std::errc{} && end == last && threads <= 64 ? threads : 0;
}

bool fewDescriptors(int procFd, const std::vector<std::uint32_t>& pids)
{
    std::int64_t total = 0;
    for (const std::uint32_t pid : pids) {
        char path[16];
        const auto end = std::to_chars(path, path + sizeof(path) - 4, pid).ptr;
        std::memcpy(end, "/fd", 4);
        struct stat status {};
        if (::fstatat(procFd, path, &status, 0) == 0)
            total += status.st_size;
        if (total >= ParallelFrom)
            return false;
    }
    // A kernel that does not count descriptors (before Linux 6.2) tells 0.
    return total > 0;
}

}  // namespace

SocketOwners SocketOwners::scan(const std::string& procRoot, unsigned threads)
{
    SocketOwners owners;
    const UniqueFd proc = openDirectory(AT_FDCWD, procRoot.c_str());
    if (!proc) {
        owners.m_error = outOfResources(errno) ? errno : ENOENT;
        return owners;
    }
    std::vector<std::uint32_t> pids;
    const bool listed = forEachDirEntry(proc.get(), [&](std::string_view name) {
        if (const std::optional<std::uint32_t> pid = parsePid(name))
            pids.push_back(*pid);
        return true;
    });
    if (!listed && outOfResources(errno)) {
        owners.m_error = errno;
        return owners;
    }
    // Not even this process: no process file system is mounted there (an
    // empty folder in its place, as in some sandboxes). Every socket would
    // be called ownerless when none could be looked for.
    if (pids.empty()) {
        owners.m_error = ENOENT;
        return owners;
    }

    struct statfs fileSystem {};
    const bool procfs =
        ::fstatfs(proc.get(), &fileSystem) == 0 && fileSystem.f_type == PROC_SUPER_MAGIC;
    if (threads == 0)
        threads = threadsFromEnvironment();
    if (threads == 0)
        threads = procfs && fewDescriptors(proc.get(), pids) ? 1 : workerCount(proc.get());
    std::vector<Found> found(threads);
    Walk walk(proc.get(), procfs, std::move(pids));
    runOnThreads(threads, [&](unsigned index) { walk.work(found[index]); });
    owners.m_error = walk.error();

    std::size_t total = 0;
    for (const Found& part : found)
        total += part.size();
    owners.m_owners = InodeTable(total);
    for (const Found& part : found)
        for (const auto& [inode, pid] : part)
            owners.add(inode, pid);
    return owners;
}

void SocketOwners::add(std::uint64_t inode, std::uint32_t pid)
{
    const auto [owner, added] = m_owners.tryEmplace(inode, pid);
    if (!added && pid < *owner)
        *owner = pid;
}

std::uint32_t SocketOwners::ownerOf(std::uint64_t inode) const
{
    const std::uint32_t* owner = m_owners.find(inode);
    return owner ? *owner : 0;
}

}  // namespace tavrel::native::linuxapi
