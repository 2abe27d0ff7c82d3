// SPDX-License-Identifier: MIT
#pragma once

// The handles our exports give out: small positive integers, never 0 or -1,
// each naming one object until it is closed. One table serves every kind, so
// no two live handles are equal whatever their kind. Thread-safe: a scan and a
// termination run on workers of their own at the same time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "../native_api.h"

namespace tavrel::native::linuxapi {

class HandleObject {
public:
    virtual ~HandleObject() = default;
};

// The kinds that CloseHandle closes (processes, snapshots, tokens); service
// manager handles have a closer of their own.
class KernelObject : public HandleObject {};

class HandleTable {
public:
    Handle add(std::shared_ptr<HandleObject> object);

    // The object of a handle if it is of kind T. The object stays alive while
    // the caller holds it, even if another thread closes the handle meanwhile.
    template <typename T>
    std::shared_ptr<T> find(Handle handle) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(handle);
        return found == m_objects.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
    }

    // Closes a handle of kind T; false for an unknown handle or another kind.
    template <typename T>
    bool remove(Handle handle)
    {
        std::shared_ptr<HandleObject> removed;  // released outside the lock
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(handle);
        if (found == m_objects.end() || !std::dynamic_pointer_cast<T>(found->second))
            return false;
        removed = std::move(found->second);
        m_objects.erase(found);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<Handle, std::shared_ptr<HandleObject>> m_objects;
    Handle m_next = 4;
};

// The one table of the process.
HandleTable& handleTable();

}  // namespace tavrel::native::linuxapi
