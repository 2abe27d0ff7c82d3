#!/usr/bin/env bash
# Start-up of the window: from the process start to the first frame that shows
# the first scan, and the process's peak memory by then; with this machine's
# scan and with the fixed sockets of the screenshot tool. Beside them runs the
# floor (bench/startup_floor: a bare window of the same style with one glow),
# measured the same way. The three alternate run for run, so that a load that
# comes and goes on a shared machine weighs on all of them alike; the figure
# that counts is the ratio of the medians, program over floor.
# Each run also prints when it reached each stage of its start; the medians of
# the time spent in each stage are the breakdown.
# Usage: bench/startup.sh [build dir] (default build/linux); RUNS=n to change the count.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
runs=${RUNS:-9}
tool="$build/tools/screenshot/tavrel-screenshot"
floor="$build/bench/startup_floor"
[ -x "$tool" ] || { echo "no $tool: build the tavrel-screenshot target first" >&2; exit 1; }
[ -x "$floor" ] || { echo "no $floor: build the startup_floor target first" >&2; exit 1; }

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

figures=$(mktemp -d)
trap 'rm -rf "$figures"; [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true' EXIT

# One run: "<label> <stage> <ms since the process start>" lines in $figures/all,
# the stages in the order the run reached them, then its total and peak memory.
run_once() {
  local label=$1; shift
  local start out
  start=$(date +%s%3N)
  out=$("$@" 2>/dev/null)
  awk -v label="$label" -v start="$start" '
    /^mark /               { printf "%s %s %d\n", label, $2, $3 - start }
    /^first_frame_epoch_ms/ { printf "%s total %d\n", label, $2 - start }
    /^peak_rss_kib/         { printf "%s rss_kib %d\n", label, $2 }
    /^cpu_ms/               { printf "%s cpu_ms %d\n", label, $2 }
    /^entries/              { printf "%s entries %d\n", label, $2 }' <<<"$out" >>"$figures/all"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'; }
values() { awk -v label="$1" -v what="$2" '$1 == label && $2 == what { print $3 }' "$figures/all"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$runs"); do
  run_once floor "$floor"
  run_once scan "$tool" --startup-figures
  run_once fixed "$tool" --startup-figures --fixed
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

# The breakdown: each stage's time since the one before it (medians over the runs).
report() {
  local label=$1 title=$2
  local stage at previous=0 line=""
  # In the order of their medians: the window's first frame and the scan's
  # arrival may come either way round.
  while read -r stage at; do
    line+=" $stage +$((at - previous))"
    previous=$at
  done < <(for stage in $(awk -v label="$label" '$1 == label && $2 !~ /^(total|rss_kib|cpu_ms|entries)$/ { print $2 }' "$figures/all" | sort -u); do
             echo "$stage $(values "$label" "$stage" | median)"
           done | sort -k2,2n -s)
  local last=frame_with_scan
  [ "$label" = floor ] && last=first_frame
  line+=" $last +$(($(values "$label" total | median) - previous))"
  local sorted=($(values "$label" total | sort -n))
  local rss entries
  rss=$(values "$label" rss_kib | median)
  entries=$(values "$label" entries | median)
  printf '%-20s %3d runs, %5d entries: first frame min %4d ms, median %4d ms, max %4d ms; CPU by then median %4d ms; peak RSS median %6.1f MiB\n' \
    "$title" "${#sorted[@]}" "$entries" "${sorted[0]}" "$(values "$label" total | median)" "${sorted[-1]}" \
    "$(values "$label" cpu_ms | median)" "$(awk "BEGIN {print $rss / 1024}")"
  printf '%-20s stages (median ms after the one before):%s\n' "" "$line"
}
report floor "floor (bare window)"
report scan "this machine's scan"
report fixed "fixed sockets"
# The ratios of the medians: the wall clock (the figure that counts), and the
# process's CPU (every thread's), which other work on the machine hardly moves.
floor_ms=$(values floor total | median)
floor_cpu=$(values floor cpu_ms | median)
for label in scan fixed; do
  printf 'ratio %-5s / floor: first frame %s, CPU %s\n' "$label" \
    "$(awk "BEGIN {printf \"%.2f\", $(values $label total | median) / $floor_ms}")" \
    "$(awk "BEGIN {printf \"%.2f\", $(values $label cpu_ms | median) / $floor_cpu}")"
done
