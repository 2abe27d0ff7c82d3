// SPDX-License-Identifier: MIT
// Placeholder until the socket-table logic lands.
#include "win32_ports.h"
namespace tavrel::native {
std::vector<RawSocketRow> readSocketTables() { return {}; }
}  // namespace tavrel::native
