// SPDX-License-Identifier: MIT
#pragma once

// The system the program runs on. The few texts and rules that differ between
// Windows and Linux take it as a parameter, with the build's system as the
// default, so both forms can be tested on either system.

namespace tavrel {

// (Not "linux": with GNU extensions the compiler predefines that name as a macro.)
enum class HostSystem { windows, linuxOs };

constexpr HostSystem buildHostSystem()
{
#ifdef _WIN32
    return HostSystem::windows;
#else
    return HostSystem::linuxOs;
#endif
}

}  // namespace tavrel
