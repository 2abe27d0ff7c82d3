// SPDX-License-Identifier: MIT
#pragma once

// Which process owns which socket: the kernel's socket tables name sockets by
// inode only, and the owners are found by reading every process's open files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inode_table.h"

namespace tavrel::native::linuxapi {

class SocketOwners {
public:
    // Walks <procRoot>/<pid>/fd once. Processes whose descriptors we may not
    // read (other users' without root) or that end during the walk are skipped,
    // so their sockets stay ownerless. Running out of descriptors or memory is
    // not such a refusal: the walk stops and error() says why. `threads`
    // threads share the walk (0: TAVREL_OWNER_WALK_THREADS when set, else one
    // for a small walk, else one an idle core, up to a few).
    static SocketOwners scan(const std::string& procRoot = "/proc", unsigned threads = 0);

    // 0 after a complete walk; EMFILE, ENFILE or ENOMEM when the walk could not
    // look at every process, so a socket missing from it may well have an owner;
    // ENOENT when the root is missing or lists no process at all (no process
    // file system mounted there), so the walk could look at none.
    int error() const { return m_error; }

    // The owning pid, or 0 when no visible process holds the socket. A socket
    // shared by several processes (inherited across fork) goes to the lowest
    // pid, normally the one that created it.
    std::uint32_t ownerOf(std::uint64_t inode) const;

    std::size_t size() const { return m_owners.size(); }

private:
    void add(std::uint64_t inode, std::uint32_t pid);

    InodeTable m_owners;
    int m_error = 0;
};

// The inode of a descriptor's link text "socket:[12345]"; 0 for anything else.
std::uint64_t socketInodeOfLink(std::string_view link);

// The threads runnable right now other than the caller, from the text of
// /proc/loadavg ("0.50 0.40 0.30 3/456 7890": 3 runnable, the caller among
// them); nothing for a text not of that form.
std::optional<int> runnableBesidesCaller(std::string_view loadavg);

// How many threads a big walk takes on `cores` cores (those this process may
// run on) while `runnableOthers` other threads are runnable.
unsigned walkThreadCount(int cores, int runnableOthers);

}  // namespace tavrel::native::linuxapi
