// SPDX-License-Identifier: MIT
#pragma once

// Decoders for the texts of /proc/[pid]: pure functions over the bytes read,
// so that fixtures and the fuzzer can drive them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::native::linuxapi {

// The part of a path after its last '/'.
std::string_view baseName(std::string_view path);

// The " (deleted)" the kernel appends to the target of /proc/[pid]/exe once
// the file's name is gone (removed, or replaced by a package upgrade). It is
// only text: a real file name may end with it as well.
inline constexpr std::string_view DeletedMark = " (deleted)";

// The target without one trailing DeletedMark.
std::string_view withoutDeletedMark(std::string_view exeTarget);

// The name a user knows a process by:
// - the file name of its executable, when its path could be read (the
//   caller drops the DeletedMark of a deleted file first);
// - else the file name in the first argument of its command line, when it
//   begins with comm (comm is cut at 15 bytes, the command line is not); a
//   process that rewrote its arguments ("nginx: worker process") is cut back
//   to the word that comm begins;
// - else comm itself (kernel threads, other users' processes without a
//   readable command line).
// comm may carry its trailing newline; it is dropped.
std::string chooseProcessName(const std::optional<std::string>& exeTarget, std::string_view cmdline,
                              std::string_view comm);

// The systemd service unit that a process runs in, from the text of
// /proc/[pid]/cgroup: the last path component ending in ".service", without
// that suffix ("ssh", "user@1000"). The unified hierarchy ("0::") is used when
// present and names a service, else the "name=systemd" one. Empty when the process is in no service.
std::string serviceUnitFromCgroup(std::string_view cgroupText);

// The fields of /proc/[pid]/stat that the exports use. Times are in clock
// ticks; the start counts from boot.
struct ProcStat {
    char state = 0;
    std::uint32_t parentPid = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint32_t threads = 0;
    std::uint64_t startTicks = 0;

    bool operator==(const ProcStat&) const = default;
};

// The process name in parentheses may hold anything, spaces and ")" included,
// so the fields are counted from the last ")". Absent when a field is missing
// or not a number.
std::optional<ProcStat> parseProcStat(std::string_view statText);

// The "btime" line of /proc/stat: the boot time in seconds since 1970.
std::optional<std::uint64_t> parseBootTime(std::string_view procStatText);

// The real uid: the first number of the "Uid:" line of /proc/[pid]/status.
std::optional<std::uint32_t> parseRealUid(std::string_view statusText);

// /proc/[pid]/cmdline (arguments, each ended by a zero byte) as one command
// line: the arguments joined by spaces; an empty argument, or one with a
// space, tab, line break or double quote, in double quotes with the quotes
// and the backslashes before them escaped so that it splits back the same
// way. Zero bytes at the end, which also pad a rewritten argument area, end
// the list.
std::string joinCommandLine(std::string_view cmdline);

}  // namespace tavrel::native::linuxapi
