#!/usr/bin/env bash
# What a window left open costs, in the two cases the README quotes: auto-refresh
# every 2 s over 80 sockets that do not change, and over 10,000 sockets of which
# one in a hundred is new each refresh (as many close). Each case runs in a
# process of its own under Xvfb (software OpenGL, 1600x1000): the window at
# rest (active, 30 s without input), under a moving pointer, and with another
# window active. Needs xdotool and xmessage.
# Usage: bench/idle_window.sh [build dir] [seconds per phase] (default build/linux, 30)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
seconds=${2:-30}
tool="$build/bench/bench_idle_window"
[ -x "$tool" ] || { echo "no $tool: build the bench_idle_window target first" >&2; exit 1; }
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
# The user's settings stay out of it: a fresh configuration each run.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

for shape in "--sockets 80 --churn-every 0" "--sockets 10000 --churn-every 100"; do
  # shellcheck disable=SC2086 # the shape is two options
  xvfb-run -a -s "-screen 0 1600x1000x24" "$tool" $shape --refresh 2 --seconds "$seconds" 2>/dev/null
  echo
done
