// SPDX-License-Identifier: MIT
// Placeholder until the Linux socket tables land.
#include "iphlpapi.h"
namespace tavrel::native::linuxapi {
std::uint32_t GetExtendedTcpTable(void*, std::uint32_t*, std::int32_t, std::uint32_t, std::int32_t, std::uint32_t) { return 50; }
std::uint32_t GetExtendedUdpTable(void*, std::uint32_t*, std::int32_t, std::uint32_t, std::int32_t, std::uint32_t) { return 50; }
}  // namespace tavrel::native::linuxapi
