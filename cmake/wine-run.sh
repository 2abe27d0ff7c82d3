#!/usr/bin/env bash
# Runs a cross-built Windows executable under Wine, quietly, in the project's
# own prefix (made once by scripts/wine-prefix.sh). Load orders a test asks for
# in WINEDLLOVERRIDES are kept after the project's own.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export WINEPREFIX="${WINEPREFIX:-${TAVREL_WINEPREFIX:-$HOME/.local/share/vesk-tavrel/wine}}"
exec wine "$@"
