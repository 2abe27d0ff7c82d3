// SPDX-License-Identifier: MIT
#include "native_memory.h"

#include <algorithm>
#include <cstdlib>

#include "system_library.h"

namespace tavrel::native {

namespace {

class SystemHeap final : public NativeHeap {
public:
    void* allocate(std::size_t bytes) override
    {
        // calloc may answer a zero-size request with null, which would look like a failure, so at
        // least one byte is requested. The block comes back zeroed.
        void* block = std::calloc(std::max<std::size_t>(bytes, 1), 1);
        if (!block)
            throw NativeError("не удалось выделить " + std::to_string(bytes) + " байт памяти");
        return block;
    }

    void release(void* block) noexcept override { std::free(block); }
};

}  // namespace

NativeHeap& systemHeap()
{
    // Built on the first call and shared by all callers.
    static SystemHeap heap;
    return heap;
}

}  // namespace tavrel::native
