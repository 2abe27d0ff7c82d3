#!/usr/bin/env bash
# Creates the project's Wine prefix once, quietly; later runs return at once.
set -euo pipefail
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-${TAVREL_WINEPREFIX:-$HOME/.local/share/vesk-tavrel/wine}}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
