#!/usr/bin/env bash
# Runs the cross-built tests of a build directory under Wine:
#   scripts/wine-tests.sh <build dir> [ctest arguments...]
# One persistent wineserver serves the whole run. Without it every test process
# (and every test listing) starts a server and the prefix's services anew, and
# stops them again on exit: ~3 s each instead of a fraction of a second.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:?build directory}
shift

# The same prefix and quiet settings as cmake/wine-run.sh, which runs each test.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-${TAVREL_WINEPREFIX:-$HOME/.local/share/vesk-tavrel/wine}}"
bash scripts/wine-prefix.sh

# `wineserver -p` refuses (status 2) when a server already runs in the prefix,
# e.g. for another run sharing it: then use that one and leave it alone at the end.
if wineserver -p 2>/dev/null; then
  trap 'wineserver -k 2>/dev/null || true' EXIT
fi
# Bring the prefix's services up once, before the first test is timed.
wine cmd /c exit >/dev/null 2>&1 || true

ctest --test-dir "$build_dir" --output-on-failure "$@"
