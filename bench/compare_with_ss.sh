#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times a whole scan (tavrel-scan: tables, process names, services, paths and
# the join, printed) against `ss -tuanp`, which also maps every socket to its
# process, over the same loopback socket population; and the socket tables
# read alone (bench_socket_tables --scan), without and with the connections'
# byte counts, for what asking for the counts costs.
#
#   bench/compare_with_ss.sh [BUILD_DIR]     (default: build/linux)
#   RUNS=21 COUNTS="10000 40000" bench/compare_with_ss.sh
#
# Builds the two programs it needs first (configuring BUILD_DIR when it is not
# yet), so it works from a clean checkout. For each count: start
# socket_population, wait for it to be ready, run each tool once to warm the
# caches, then RUNS rounds that run tavrel-scan, tavrel-scan --raw and ss one
# after another, with the two table reads, so that whatever else the machine
# does weighs on all alike. Prints the median and best wall time of each in
# milliseconds, the ratio of the medians tavrel-scan / ss (below 1:
# tavrel-scan is faster) with the budget for that count where there is one,
# and the ratio of the table reads' medians with counts / without.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$root/build/linux}")
runs=${RUNS:-11}
counts=${COUNTS:-"10000 40000"}

command -v ss >/dev/null || { echo "ss not found (iproute2)" >&2; exit 1; }
# (The build's own compare_with_ss target has built them already.)
if [[ -z ${TAVREL_BENCH_PREBUILT:-} ]]; then
  if [[ ! -f $build/CMakeCache.txt ]]; then
    if [[ $build == "$root/build/linux" ]]; then
      (cd "$root" && cmake --preset linux >/dev/null)
    else
      cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
  fi
  cmake --build "$build" --target tavrel-scan socket_population bench_socket_tables >/dev/null
fi
scan=$build/tools/tavrel-scan
population=$build/bench/socket_population
tables=$build/bench/bench_socket_tables

workdir=$(mktemp -d)
generator=
cleanup() {
  if [[ -n $generator ]]; then kill "$generator" 2>/dev/null || true; wait "$generator" 2>/dev/null || true; fi
  rm -rf "$workdir"
}
trap cleanup EXIT

now_ns() { date +%s%N; }

# time_once <name> <command...>: appends one wall time in ns to $workdir/<name>
time_once() {
  local name=$1; shift
  local t0 t1
  t0=$(now_ns); "$@" >/dev/null; t1=$(now_ns)
  echo $((t1 - t0)) >>"$workdir/$name"
}

summary() {  # prints "median best" in ms
  sort -n "$workdir/$1" | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.1f %.1f\n", m / 1e6, v[1] / 1e6 }'
}

budget() {  # the scan's budget against ss at this many sockets, if there is one
  case $1 in
    10000) echo 0.6 ;;
    40000) echo 0.25 ;;
    *) echo - ;;
  esac
}

row() { printf '%-8s %-18s %10s %10s %8s\n' "$@"; }

echo "runs per tool: $runs, alternating; times in ms"
row sockets tool median best rows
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

  # The warm-up runs, which also count the rows each tool sees.
  scan_rows=$("$scan" | wc -l)
  raw_rows=$("$scan" --raw | wc -l)
  ss_rows=$(($(ss -tuanp | wc -l) - 1))
  tables_rows=$("$tables" --scan | cut -d' ' -f1)
  # (the rows column of the counted read shows the rows that got counts)
  counted_rows=$("$tables" --scan --traffic | cut -d' ' -f3)
  for ((i = 0; i < runs; i++)); do
    time_once times.scan "$scan"
    time_once times.raw "$scan" --raw
    time_once times.ss ss -tuanp
    time_once times.tables "$tables" --scan
    time_once times.counted "$tables" --scan --traffic
  done
  read -r scan_median scan_best < <(summary times.scan)
  read -r raw_median raw_best < <(summary times.raw)
  read -r ss_median ss_best < <(summary times.ss)
  read -r tables_median tables_best < <(summary times.tables)
  read -r counted_median counted_best < <(summary times.counted)
  row "$count" "tavrel-scan" "$scan_median" "$scan_best" "$scan_rows"
  row "$count" "tavrel-scan --raw" "$raw_median" "$raw_best" "$raw_rows"
  row "$count" "ss -tuanp" "$ss_median" "$ss_best" "$ss_rows"
  row "$count" "tables" "$tables_median" "$tables_best" "$tables_rows"
  row "$count" "tables, counted" "$counted_median" "$counted_best" "$counted_rows"
  awk -v c="$count" -v s="$ss_median" -v t="$scan_median" -v b="$(budget "$count")" \
    'BEGIN { printf "%-8s ratio tavrel-scan/ss (medians): %.2f   budget: %s\n", c, t / s, b }'
  awk -v c="$count" -v a="$tables_median" -v t="$counted_median" \
    'BEGIN { printf "%-8s ratio tables counted/not (medians): %.2f   budget: 1.3\n", c, t / a }'

  kill "$generator"; wait "$generator" 2>/dev/null || true
  generator=
done
