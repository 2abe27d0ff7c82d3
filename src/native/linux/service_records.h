// SPDX-License-Identifier: MIT
#pragma once

// Service units laid out as ENUM_SERVICE_STATUS_PROCESSW records: 56-byte
// records back to back, then the texts they point to, all in the caller's
// buffer, as the Windows service manager hands them out.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "proc_reader.h"

namespace tavrel::native::linuxapi {

inline constexpr std::uint32_t ServiceWin32OwnProcess = 0x10;
inline constexpr std::uint32_t ServiceRunning = 4;

// Bytes the records of `units` and their texts take.
std::size_t serviceRecordsSize(const std::vector<ServiceUnit>& units);

// Writes the records into `buffer`, which holds at least serviceRecordsSize
// bytes. The key name is the unit name without ".service"; the display name is
// the full unit name. Every service is a running own-process service.
void writeServiceRecords(const std::vector<ServiceUnit>& units, std::uint8_t* buffer);

}  // namespace tavrel::native::linuxapi
