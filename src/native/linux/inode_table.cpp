// SPDX-License-Identifier: MIT
#include "inode_table.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace tavrel::native::linuxapi {

namespace {

// Maps inodes to 32-bit values in an open-addressed hash table with linear probing, where inode 0
// marks a free slot. The capacity is a power of two, and tryEmplace grows the table before it
// passes three quarters full, so every probe ends at a match or a free slot.
constexpr std::size_t SmallestTable = 16;

// Linear probing stays short up to three quarters full.
bool overfull(std::size_t count, std::size_t capacity) { return count * 4 > capacity * 3; }

std::size_t capacityFor(std::size_t count)
{
    std::size_t capacity = std::bit_ceil(std::max(SmallestTable, count));
    // For 12 entries 16 slots do (48 > 48 is false); 13 need 32, as 52 > 48.
    while (overfull(count, capacity))
        capacity *= 2;
    return capacity;
}

}  // namespace

// With 16 slots the shift is 60, leaving four bits: indexes 0 to 15.
InodeTable::InodeTable(std::size_t expected)
    : m_slots(capacityFor(expected)),
      m_shift(64 - static_cast<unsigned>(std::countr_zero(m_slots.size())))
{
}

std::size_t InodeTable::slotOf(std::uint64_t inode) const
{
    // Inodes are handed out nearly in sequence; the multiplication spreads
    // neighbours over the table and the top bits pick the slot.
    return static_cast<std::size_t>((inode * 0x9E3779B97F4A7C15ull) >> m_shift);
}

std::pair<std::uint32_t*, bool> InodeTable::tryEmplace(std::uint64_t inode, std::uint32_t value)
{
    assert(inode != 0);
    // Growing comes before probing, as it moves the slots; a later growth invalidates the pointer
    // returned.
    if (overfull(m_size + 1, m_slots.size()))
        grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = slotOf(inode);; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.inode == inode)
            return {&slot.value, false};
        if (slot.inode == 0) {
            slot = {inode, value};
            ++m_size;
            return {&slot.value, true};
        }
    }
}

const std::uint32_t* InodeTable::find(std::uint64_t inode) const
{
    // Without this, 0 would match a free slot.
    if (inode == 0)
        return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = slotOf(inode);; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.inode == inode)
            return &slot.value;
        if (slot.inode == 0)
            return nullptr;
    }
}

void InodeTable::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    // Twice the slots need one more index bit, so this must precede the reinsertion.
    m_shift -= 1;
    m_size = 0;
    for (const Slot& slot : old) {
        if (slot.inode != 0)
            tryEmplace(slot.inode, slot.value);
    }
}

}  // namespace tavrel::native::linuxapi
