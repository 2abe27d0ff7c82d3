// SPDX-License-Identifier: MIT
#pragma once

// The fields of the records the system functions fill and the kernel sends
// are little-endian whatever the host; read byte by byte, they need no
// alignment either.

#include <cstdint>

namespace tavrel::native {

inline std::uint32_t readU32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

inline std::uint64_t readU64(const std::uint8_t* bytes)
{
    return std::uint64_t(readU32(bytes + 4)) << 32 | readU32(bytes);
}

inline std::uint16_t readU16(const std::uint8_t* bytes)
{
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

}  // namespace tavrel::native
