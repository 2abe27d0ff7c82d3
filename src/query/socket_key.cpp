// SPDX-License-Identifier: MIT
#include "query/socket_key.h"

namespace tavrel {

// Makes a key by assigning through the references that socketKeyFields ties.
SocketKey socketKey(const PortEntry& entry)
{
    SocketKey key;
    socketKeyFields(key) = socketKeyFields(entry);
    return key;
}

}  // namespace tavrel
