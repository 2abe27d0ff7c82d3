#!/usr/bin/env bash
# Installs the build into a temporary root and checks what a desktop needs of
# it: the program, the icon font it draws its glyphs with, a valid desktop entry
# that names the program and its icon, and the icon in the hicolor theme. Then
# the installed program is started on its own and must come up and stay up.
#   check_install.sh <build folder>
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

cmake --install "$build" --prefix "$root/usr" >/dev/null

fail() { echo "check_install: $*" >&2; exit 1; }
present() { [[ -s $1 ]] || fail "missing: ${1#"$root"}"; }

present "$root/usr/bin/vesk-tavrel"
present "$root/usr/share/vesk-tavrel/fonts/MaterialIcons-Regular.ttf"
desktop=$root/usr/share/applications/vesk-tavrel.desktop
present "$desktop"
grep -qx 'Exec=vesk-tavrel' "$desktop" || fail "the desktop entry does not start vesk-tavrel"
grep -qx 'Icon=vesk-tavrel' "$desktop" || fail "the desktop entry does not name the icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
fi
present "$root/usr/share/icons/hicolor/scalable/apps/vesk-tavrel.svg"
for size in 16 24 32 48 64 128 256; do
  present "$root/usr/share/icons/hicolor/${size}x${size}/apps/vesk-tavrel.png"
done

# The history recorder: a systemd user unit that starts the installed tool,
# installed but not enabled.
unit=$root/usr/lib/systemd/user/vesk-tavrel-recorder.service
present "$unit"
grep -qx "ExecStart=$root/usr/bin/tavrel-scan --record" "$unit" || fail "the recorder unit does not start the installed tool"
[[ -x $root/usr/bin/tavrel-scan ]] || fail "tavrel-scan is not installed"
if find "$root" -path '*.wants/*' | grep -q .; then fail "the recorder unit is enabled"; fi
if command -v systemd-analyze >/dev/null; then
  # Its syntax, and that ExecStart names an executable; a user manager needs
  # a runtime folder, which a test machine may not have.
  mkdir -p "$root/runtime"
  XDG_RUNTIME_DIR=$root/runtime systemd-analyze --user verify "$unit" || fail "the recorder unit does not verify"
fi
# The installed recorder records and ends cleanly on SIGTERM; the history it wrote reads back.
"$root/usr/bin/tavrel-scan" --record --interval 0.2 --database "$root/history.sqlite" 2>"$root/record.txt" &
recorder=$!
sleep 1
kill -TERM "$recorder"
recorded=0
wait "$recorder" || recorded=$?
[[ $recorded -eq 0 ]] || { cat "$root/record.txt" >&2; fail "the recorder ended with status $recorded"; }
"$root/usr/bin/tavrel-scan" --history --format json --database "$root/history.sqlite" | grep -q '^\[' \
  || fail "the recorded history does not read back"

# Started from the installation, with settings of its own: still running 3 s later.
export XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data QT_QPA_PLATFORM=offscreen
status=0
timeout 3 "$root/usr/bin/vesk-tavrel" >"$root/out.txt" 2>&1 || status=$?
[[ $status -eq 124 ]] || { cat "$root/out.txt" >&2; fail "the installed program ended with status $status"; }
grep -q 'qrc:/' "$root/out.txt" && { cat "$root/out.txt" >&2; fail "the installed program's QML reported errors"; }
echo "installed and started: $(ls "$root/usr/bin")"
