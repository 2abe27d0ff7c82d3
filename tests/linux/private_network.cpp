// SPDX-License-Identifier: MIT
#include "private_network.h"

#include <cstdio>

namespace tavrel::test {

namespace {

bool enterAtStart()
{
    const bool entered = enterPrivateNetwork();
    if (!entered)
        std::fprintf(stderr, "no network namespace of our own: sharing the machine's\n");
    return entered;
}

// A namespace belongs to a thread, so the switch is made before any other starts.
const bool privateNetwork = enterAtStart();

}  // namespace

bool inPrivateNetwork()
{
    return privateNetwork;
}

}  // namespace tavrel::test
