// SPDX-License-Identifier: MIT
#pragma once

// Zero-filled native memory for the system calls, released on every path.
// The heap is a parameter of the logic so that tests can count the blocks.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tavrel::native {

class NativeHeap {
public:
    virtual ~NativeHeap() = default;
    // A zero-filled block of at least one byte; throws NativeError when the
    // memory cannot be had.
    virtual void* allocate(std::size_t bytes) = 0;
    virtual void release(void* block) noexcept = 0;
};

// The process heap (calloc/free).
NativeHeap& systemHeap();

// One block of native memory, owned: released when it goes out of scope.
class NativeBlock {
public:
    NativeBlock(NativeHeap& heap, std::size_t bytes)
        : m_heap(&heap), m_data(static_cast<std::uint8_t*>(heap.allocate(bytes))), m_size(bytes) {}
    ~NativeBlock() { reset(); }
    NativeBlock(NativeBlock&& other) noexcept
        : m_heap(other.m_heap), m_data(std::exchange(other.m_data, nullptr)),
          m_size(std::exchange(other.m_size, 0)) {}
    NativeBlock& operator=(NativeBlock&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_heap = other.m_heap;
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    NativeBlock(const NativeBlock&) = delete;
    NativeBlock& operator=(const NativeBlock&) = delete;

    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

    void reset() noexcept
    {
        if (m_data)
            m_heap->release(std::exchange(m_data, nullptr));
        m_size = 0;
    }

private:
    NativeHeap* m_heap;
    std::uint8_t* m_data;
    std::size_t m_size;
};

}  // namespace tavrel::native
