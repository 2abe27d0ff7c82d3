// SPDX-License-Identifier: MIT
#pragma once

// The history's commands of tavrel-scan:
//
//   --record [--interval S] [--database PATH]
//        scans every S seconds (2 by default), with the connections' byte
//        counts, and writes each scan's changes to the history until SIGTERM
//        or SIGINT; then the queued changes are
//        written and the lives still open are closed as ended with the
//        recorder, at that moment
//   --history [--port N] [--since T] [--until T] [--format tsv|csv|json] [--database PATH]
//        the lives recorded, newest first; T is ISO 8601 local time (or with
//        an offset) or relative to now: -30s, -30m, -1h, -7d
//
// The database is the program's own history file unless PATH is given.
// Arguments that cannot be understood: a message in Russian, exit status 2.

#include <optional>

namespace tavrel::scan_tool {

// The exit status of the history command `argv` names, after running it;
// nothing when `argv` names none of them.
std::optional<int> runHistoryCommand(int argc, char** argv);

}  // namespace tavrel::scan_tool
