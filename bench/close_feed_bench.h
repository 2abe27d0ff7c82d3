// SPDX-License-Identifier: MIT
#pragma once

// The --history mode of bench_close_notices: the closes go through the
// history's feed into a real writer and file.

#include <QString>

namespace tavrel::bench {

// Closes `rate` sockets a second for `seconds`, the listener's notices fed
// to a writer of the history file at `path`; prints what was made, what the
// feed and the writer lost, and the writer's time per hand-over. 0 when
// nothing was lost.
int runCloseFeedBench(double rate, double seconds, const QString& path);

}  // namespace tavrel::bench
