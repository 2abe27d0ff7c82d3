// SPDX-License-Identifier: MIT
#pragma once

// Work spread over a few threads for the length of one call: the calling
// thread takes part, the others are started for the call and joined before it
// returns. Most of what the owner walk costs is time in the kernel reading
// descriptor links, which scales with cores.

#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tavrel::native::linuxapi {

// Calls `work(i)` for i = 0 .. count-1, each on its own thread (0 on the
// calling one), and returns once all are done. The first exception thrown by
// any of them is rethrown here. Threads that cannot be started leave their
// share to the calling thread, run after its own.
template <typename Work>
void runOnThreads(unsigned count, Work&& work)
{
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto guarded = [&](unsigned index) {
        try {
            work(index);
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };

    std::vector<std::thread> threads;
    std::vector<unsigned> leftOver;
    threads.reserve(count);
    leftOver.reserve(count);
    for (unsigned index = 1; index < count; ++index) {
        try {
            threads.emplace_back(guarded, index);
        } catch (const std::system_error&) {
            leftOver.push_back(index);
        }
    }
    guarded(0);
    for (const unsigned index : leftOver)
        guarded(index);
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace tavrel::native::linuxapi
