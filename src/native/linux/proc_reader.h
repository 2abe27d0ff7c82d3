// SPDX-License-Identifier: MIT
#pragma once

// Reads what the process and service exports need from a /proc tree. The root
// is a parameter so tests run on small fixture trees. A process that ends
// while it is read is an ordinary case: its files read as empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proc_text.h"

namespace tavrel::native::linuxapi {

// The executable behind an exe link.
struct ImageFile {
    std::string path;      // the link's text; DeletedMark dropped when deleted
    bool deleted = false;  // no name links to the file any more

    bool operator==(const ImageFile&) const = default;
};

// Reads the exe link `exeLink` below `dirFd`. The file counts as deleted only
// when its link count is 0: a file that lost its name gets the kernel's mark,
// but so may a real name, and a file with another name left is not gone.
std::optional<ImageFile> readImageAt(int dirFd, const char* exeLink);

struct ServiceUnit {
    std::string name;       // unit name without ".service"
    std::uint32_t pid = 0;  // its main process: the lowest pid in its cgroup

    bool operator==(const ServiceUnit&) const = default;
};

class ProcReader {
public:
    explicit ProcReader(std::string root = "/proc");

    // The numeric entries of the root, ascending.
    std::vector<std::uint32_t> listPids() const;

    // The target of [pid]/exe, absent when it cannot be read (kernel threads,
    // other users' processes without root, a process that has ended).
    std::optional<std::string> exeTarget(std::uint32_t pid) const;

    // exeTarget as a file (see readImageAt).
    std::optional<ImageFile> image(std::uint32_t pid) const;

    // The name a user knows the process by (see chooseProcessName).
    std::string processName(std::uint32_t pid) const;

    // The decoded [pid]/stat, absent when it cannot be read.
    std::optional<ProcStat> stat(std::uint32_t pid) const;

    // The service unit the process runs in, or empty.
    std::string serviceUnit(std::uint32_t pid) const;

    // Every service unit with a live process, ordered by name.
    std::vector<ServiceUnit> serviceUnits() const;

private:
    std::string pidPath(std::uint32_t pid, const char* file) const;

    std::string m_root;
};

}  // namespace tavrel::native::linuxapi
