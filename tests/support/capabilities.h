// SPDX-License-Identifier: MIT
#pragma once

// Whether this process holds a capability in its effective set, as the
// kernel reports it in /proc/self/status (CapEff, a hexadecimal mask).

#include <fstream>
#include <string>

namespace tavrel::test {

inline bool hasEffectiveCapability(int capability)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> capability) & 1;
    }
    return false;
}

}  // namespace tavrel::test
