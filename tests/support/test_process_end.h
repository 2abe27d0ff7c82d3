// SPDX-License-Identifier: MIT
#pragma once

// How a Qt test process ends once its cases have run. Under Wine a Qt process
// now and then hangs in its own teardown, after every case passed; the
// program itself leaves without running its destructors, and so do the tests
// on Windows: the outcome is written, and the process ends with it.

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavrel::test {

inline int endTestProcess(int outcome)
{
#ifdef _WIN32
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(outcome));
#endif
    return outcome;
}

}  // namespace tavrel::test
