// SPDX-License-Identifier: MIT
#pragma once

// A made-up machine for the window benchmarks: native reads that the real
// scanner joins on its workers, as it joins the system's. `count` sockets over
// a few hundred processes, most of them TCP connections, some IPv6 and UDP;
// every process named, most with a path, some with services. Each scan, one
// socket in `churnEvery` is a different socket (a connection closes and a new
// one opens; a UDP socket moves to another port) and one in `flipEvery` moves
// to another TCP state; 0 turns either off, so that every scan reports the same
// sockets.

#include "services/port_scanner.h"

namespace tavrel::bench {

struct PopulationShape {
    int count = 10000;
    int churnEvery = 50;
    int flipEvery = 100;
};

NativeReads generatedReads(PopulationShape shape);

}  // namespace tavrel::bench
