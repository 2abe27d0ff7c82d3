// SPDX-License-Identifier: MIT
#include "handle_table.h"

namespace tavrel::native::linuxapi {

Handle HandleTable::add(std::shared_ptr<HandleObject> object)
{
    std::lock_guard lock(m_mutex);
    // Steps of 4 as the Windows handles go; a 64-bit counter does not wrap, so a
    // closed handle is never given out again to name something else.
    const Handle handle = m_next;
    m_next += 4;
    m_objects.emplace(handle, std::move(object));
    return handle;
}

HandleTable& handleTable()
{
    static HandleTable table;
    return table;
}

}  // namespace tavrel::native::linuxapi
