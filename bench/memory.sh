#!/usr/bin/env bash
# Resident memory of the window with 50, 10,000 and 40,000 sockets after 10
# refreshes each, the cost per socket above the 50-socket window, and the
# resident memory over 100 refreshes at the smallest and the largest size. Each figure comes
# from a process of its own under Xvfb.
# Usage: bench/memory.sh [build dir] (default build/linux)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
tool="$build/bench/bench_memory"
[ -x "$tool" ] || { echo "no $tool: build the bench_memory target first" >&2; exit 1; }
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

run() {
  xvfb-run -a -s "-screen 0 1600x1000x24" "$tool" "$@" 2>/dev/null
}
rss_at() {  # refresh number, output
  awk -v n="$1" '$1 == "refresh" && $2 == n {print $4}' <<<"$2"
}

declare -A rss
for entries in 50 10000 40000; do
  out=$(run --entries "$entries" --refreshes 10)
  rss[$entries]=$(rss_at 10 "$out")
  printf '%6d sockets, after 10 refreshes: %7.1f MiB resident\n' "$entries" \
    "$(awk "BEGIN {print ${rss[$entries]} / 1024}")"
done
for entries in 10000 40000; do
  printf '%6d sockets: %.2f KiB per socket above the 50-socket window\n' "$entries" \
    "$(awk "BEGIN {print (${rss[$entries]} - ${rss[50]}) / ($entries - 50)}")"
done

for entries in 50 40000; do
  out=$(run --entries "$entries" --refreshes 100)
  printf '%6d sockets over 100 refreshes, resident MiB at refresh' "$entries"
  for n in 10 25 50 75 100; do
    printf ' %d: %.1f' "$n" "$(awk "BEGIN {print $(rss_at "$n" "$out") / 1024}")"
  done
  printf '\n'
done
