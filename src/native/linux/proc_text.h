// SPDX-License-Identifier: MIT
#pragma once

// Decoders for the texts of /proc/[pid]: pure functions over the bytes read,
// so that fixtures and the fuzzer can drive them.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::native::linuxapi {

// The part of a path after its last '/'.
std::string_view baseName(std::string_view path);

// The target of /proc/[pid]/exe without the " (deleted)" the kernel appends
// when the file was removed or replaced (typically by a package upgrade).
std::string_view withoutDeletedMark(std::string_view exeTarget);

// The name a user knows a process by:
// - the file name of its executable, when the exe link could be read;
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

}  // namespace tavrel::native::linuxapi
