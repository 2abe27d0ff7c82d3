#!/usr/bin/env bash
# Soak: the window refreshing every 2 s for MINUTES minutes (default 10) while
# socket_churn keeps starting processes that open and close loopback sockets and
# end. Everything runs in a private network namespace, so the window sees the
# churn's sockets and nothing else of the machine's network; the process list is
# the machine's. A window that dies is counted as a crash and started again.
# Usage: bench/soak.sh [build dir] (default build/linux); needs unshare(1) and
# ip(8), and root or unprivileged user namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
minutes=${MINUTES:-10}
harness="$build/bench/bench_soak"
churn="$build/bench/socket_churn"
for tool in "$harness" "$churn"; do
  [ -x "$tool" ] || { echo "no $tool: build the bench_soak and socket_churn targets first" >&2; exit 1; }
done

if [ -z "${TAVREL_SOAK_INSIDE:-}" ]; then
  namespace=(unshare --net)
  [ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user --net)
  exec "${namespace[@]}" env TAVREL_SOAK_INSIDE=1 MINUTES="$minutes" bash "$PWD/bench/soak.sh" "$build"
fi

ip link set lo up
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
"$churn" --seconds $((minutes * 60 + 60)) &
churn_pid=$!
trap 'kill -TERM "$churn_pid" 2>/dev/null || true; wait "$churn_pid" || true' EXIT
sleep 2  # the first workers' sockets

echo "soak: ${minutes} min, auto-refresh 2 s, $(nproc) cores, in a private network namespace"
deadline=$(($(date +%s) + minutes * 60))
crashes=0
while :; do
  left=$((deadline - $(date +%s)))
  [ "$left" -gt 0 ] || break
  status=0
  xvfb-run -a -s "-screen 0 1600x1000x24" "$harness" --seconds "$left" || status=$?
  if [ "$status" -ne 0 ]; then
    crashes=$((crashes + 1))
    echo "soak: the window ended with status $status; starting it again"
  fi
done
echo "crashes $crashes"
