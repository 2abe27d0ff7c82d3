#!/usr/bin/env bash
# Runs a cross-built Windows executable under Wine, quietly, in the project's
# own prefix (made once by scripts/wine-prefix.sh). Load orders a test asks for
# in WINEDLLOVERRIDES are kept after the project's own.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export WINEPREFIX="${WINEPREFIX:-${TAVREL_WINEPREFIX:-$HOME/.local/share/vesk-tavrel/wine}}"
# Qt Quick's default Direct3D 11 renderer draws nothing under Wine; the program
# picks OpenGL there by itself, and so do the tests that make windows of their own.
export QSG_RHI_BACKEND="${QSG_RHI_BACKEND:-opengl}"
exec wine "$@"
