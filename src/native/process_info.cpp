// SPDX-License-Identifier: MIT
// Placeholder until the process-information logic lands.
#include "win32_ports.h"
namespace tavrel::native {
ProcessNames readProcessNames() { return {}; }
std::optional<std::u16string> readProcessPath(std::int64_t) { return std::nullopt; }
ServicesByPid readServicesByPid() { return {}; }
bool isElevated() { return false; }
bool terminateProcess(std::int64_t) { return false; }
}  // namespace tavrel::native
