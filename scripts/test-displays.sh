#!/usr/bin/env bash
# Runs a command with several virtual displays, for tests of the views to run
# side by side, one to a display:
#   scripts/test-displays.sh <count> <width>x<height> <command...>
# Each display is an Xvfb server of its own, its pointer parked in the far
# corner, outside every test window, so that no real crossing event hovers a
# row behind a test's back. The command gets DISPLAY (the first display) and
# TAVREL_RESOURCE_SPEC, a CTest resource file naming every display as one
# "display" resource: `ctest --resource-spec-file "$TAVREL_RESOURCE_SPEC"` hands
# each test that asks for one a display to itself. The servers end with it.
set -euo pipefail
count=${1:?count}
size=${2:?size}
shift 2

work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ids=()
for ((i = 0; i < count; i++)); do
  # Xvfb picks a free display number and writes it to the descriptor.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display-$i" 2>"$work/xvfb-$i.log" &
  servers+=($!)
  for _ in $(seq 100); do
    [ -s "$work/display-$i" ] && break
    sleep 0.1
  done
  id=$(tr -dc 0-9 < "$work/display-$i")
  if [ -z "$id" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb-$i.log" >&2
    exit 1
  fi
  ids+=("$id")
  width=${size%x*}
  height=${size#*x}
  DISPLAY=":$id" xdotool mousemove $((width - 1)) $((height - 1))
done

spec="$work/displays.json"
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": ['
  for ((i = 0; i < ${#ids[@]}; i++)); do
    [ "$i" -gt 0 ] && printf ', '
    printf '{"id": "%s", "slots": 1}' "${ids[$i]}"
  done
  printf ']}]}\n'
} > "$spec"

DISPLAY=":${ids[0]}" TAVREL_RESOURCE_SPEC="$spec" "$@"
