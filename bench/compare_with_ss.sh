#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times a whole scan (tavrel-scan) against `ss -tuanp`, which also maps every
# socket to its process, over the same loopback socket population.
#
#   bench/compare_with_ss.sh [BUILD_DIR]     (default: build/linux)
#   RUNS=7 COUNTS="10000 40000" bench/compare_with_ss.sh build/linux
#
# For each count: start socket_population, wait for it to be ready, run each
# tool once to warm the caches, then RUNS timed runs each, alternating; prints
# the mean and best wall time in milliseconds and the ratio ss / tavrel-scan
# (above 1: tavrel-scan is faster).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/linux}
scan=$build/tools/tavrel-scan
population=$build/bench/socket_population
runs=${RUNS:-5}
counts=${COUNTS:-"10000 40000"}

for tool in "$scan" "$population"; do
  [[ -x $tool ]] || { echo "missing $tool (build the targets tavrel-scan and socket_population)" >&2; exit 1; }
done
command -v ss >/dev/null || { echo "ss not found (iproute2)" >&2; exit 1; }

workdir=$(mktemp -d)
generator=
cleanup() {
  if [[ -n $generator ]]; then kill "$generator" 2>/dev/null || true; wait "$generator" 2>/dev/null || true; fi
  rm -rf "$workdir"
}
trap cleanup EXIT

now_ns() { date +%s%N; }

# time_runs <name> <command...>: appends one wall time in ns to $workdir/<name>
time_once() {
  local name=$1; shift
  local t0 t1
  t0=$(now_ns); "$@" >/dev/null; t1=$(now_ns)
  echo $((t1 - t0)) >>"$workdir/$name"
}

summary() {  # prints "mean best" in ms
  awk '{ s += $1; if (min == "" || $1 < min) min = $1 } END { printf "%.1f %.1f\n", s / NR / 1e6, min / 1e6 }' "$workdir/$1"
}

printf '%-8s %-16s %10s %10s %8s\n' sockets tool mean_ms best_ms rows
for count in $counts; do
  rm -f "$workdir"/times.* "$workdir/ready"
  "$population" --count "$count" --ready-file "$workdir/ready" --timeout 600 >/dev/null &
  generator=$!
  for _ in $(seq 1200); do
    [[ -s $workdir/ready ]] && break
    kill -0 "$generator" 2>/dev/null || { echo "socket_population failed for $count" >&2; exit 1; }
    sleep 0.1
  done
  [[ -s $workdir/ready ]] || { echo "socket_population not ready for $count" >&2; exit 1; }

  scan_rows=$("$scan" | wc -l)
  raw_rows=$("$scan" --raw | wc -l)
  ss_rows=$(($(ss -tuanp | wc -l) - 1))
  for ((i = 0; i < runs; i++)); do
    time_once times.scan "$scan"
    time_once times.raw "$scan" --raw
    time_once times.ss ss -tuanp
  done
  read -r scan_mean scan_best < <(summary times.scan)
  read -r raw_mean raw_best < <(summary times.raw)
  read -r ss_mean ss_best < <(summary times.ss)
  printf '%-8s %-16s %10s %10s %8s\n' "$count" "tavrel-scan" "$scan_mean" "$scan_best" "$scan_rows"
  printf '%-8s %-16s %10s %10s %8s\n' "$count" "tavrel-scan --raw" "$raw_mean" "$raw_best" "$raw_rows"
  printf '%-8s %-16s %10s %10s %8s\n' "$count" "ss -tuanp" "$ss_mean" "$ss_best" "$ss_rows"
  awk -v c="$count" -v s="$ss_mean" -v t="$scan_mean" -v r="$raw_mean" \
    'BEGIN { printf "%-8s ratio ss/tavrel-scan (mean): %.2f   ss/tavrel-scan --raw: %.2f\n", c, s / t, s / r }'

  kill "$generator"; wait "$generator" 2>/dev/null || true
  generator=
done
