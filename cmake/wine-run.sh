#!/usr/bin/env bash
# Runs a cross-built Windows executable under Wine, quietly, in the project's
# own prefix (made once by scripts/wine-prefix.sh). Load orders a test asks for
# in WINEDLLOVERRIDES are kept after the project's own.
#
# TAVREL_STALL_SECONDS=N stops the program when it has written nothing for N
# seconds (status 124), for a test executable whose cases each write a line as
# they end: a case that hangs is stopped after N seconds, not after the whole
# executable's time. Its output then comes on standard output only.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export WINEPREFIX="${WINEPREFIX:-${TAVREL_WINEPREFIX:-$HOME/.local/share/vesk-tavrel/wine}}"
# Qt Quick's default Direct3D 11 renderer draws nothing under Wine; the program
# picks OpenGL there by itself, and so do the tests that make windows of their own.
export QSG_RHI_BACKEND="${QSG_RHI_BACKEND:-opengl}"

stall=${TAVREL_STALL_SECONDS:-}
if [ -z "$stall" ]; then
  exec wine "$@"
fi

coproc program { exec wine "$@" 2>&1; }
pid=$program_PID
# A copy of the pipe's end: bash drops the coprocess's own once it exits,
# before the last of its output is read.
exec {output}<&"${program[0]}"
while true; do
  IFS= read -r -t "$stall" line <&"$output"
  status=$?
  if [ "$status" -eq 0 ]; then
    printf '%s\n' "$line"
    continue
  fi
  if [ "$status" -gt 128 ]; then
    [ -n "$line" ] && printf '%s\n' "$line"
    echo "wine-run: no output for ${stall} s; the program is stopped." >&2
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit 124
  fi
  # The end of the output: the last line may have had no newline.
  [ -n "$line" ] && printf '%s' "$line"
  break
done
wait "$pid"
