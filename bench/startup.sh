#!/usr/bin/env bash
# Start-up of the window: from the process start to the first frame that shows
# the first scan, and the process's peak memory by then; over several runs, with
# this machine's scan and with the fixed sockets of the screenshot tool.
# Usage: bench/startup.sh [build dir] (default build/linux); RUNS=n to change the count.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
runs=${RUNS:-9}
tool="$build/tools/screenshot/tavrel-screenshot"
[ -x "$tool" ] || { echo "no $tool: build the tavrel-screenshot target first" >&2; exit 1; }

# One X server for every run, so that its own start is not counted.
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
  export DISPLAY="$display"
fi
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

measure() {
  local label=$1; shift
  local times=() rss=() entries=0
  for _ in $(seq "$runs"); do
    local start out
    start=$(date +%s%3N)
    out=$("$tool" --startup-figures "$@" 2>/dev/null)
    local first=$(awk '/^first_frame_epoch_ms/ {print $2}' <<<"$out")
    times+=($((first - start)))
    rss+=($(awk '/^peak_rss_kib/ {print $2}' <<<"$out"))
    entries=$(awk '/^entries/ {print $2}' <<<"$out")
  done
  local sorted_t=($(printf '%s\n' "${times[@]}" | sort -n))
  local sorted_r=($(printf '%s\n' "${rss[@]}" | sort -n))
  local mid=$((runs / 2))
  printf '%-22s %3d runs, %5d entries: first frame min %4d ms, median %4d ms, max %4d ms; peak RSS median %6.1f MiB (max %6.1f MiB)\n' \
    "$label" "$runs" "$entries" "${sorted_t[0]}" "${sorted_t[$mid]}" "${sorted_t[-1]}" \
    "$(awk "BEGIN {print ${sorted_r[$mid]} / 1024}")" "$(awk "BEGIN {print ${sorted_r[-1]} / 1024}")"
}

measure "this machine's scan"
measure "fixed sockets" --fixed
