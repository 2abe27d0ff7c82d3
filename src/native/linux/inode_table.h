// SPDX-License-Identifier: MIT
#pragma once

// Socket inodes with a number for each (an owner's pid), in one flat array.
// A scan looks up tens of thousands of sockets; a node-based map would make
// one allocation per socket and chase a pointer per lookup.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tavrel::native::linuxapi {

class InodeTable {
public:
    // Room for `expected` inodes before the first growth.
    explicit InodeTable(std::size_t expected = 0);

    // The value stored for `inode` and whether it was added now (with `value`)
    // rather than found. Inode 0 is never a socket's and may not be added.
    std::pair<std::uint32_t*, bool> tryEmplace(std::uint64_t inode, std::uint32_t value);

    // The value stored for `inode`, or nullptr.
    const std::uint32_t* find(std::uint64_t inode) const;

    std::size_t size() const { return m_size; }

private:
    struct Slot {
        std::uint64_t inode = 0;  // 0: empty
        std::uint32_t value = 0;
    };

    std::size_t slotOf(std::uint64_t inode) const;
    void grow();

    std::vector<Slot> m_slots;  // a power of two long, at most three quarters full
    std::size_t m_size = 0;
    unsigned m_shift = 64;
};

}  // namespace tavrel::native::linuxapi
