#!/usr/bin/env bash
# Builds SQLite for x86_64 Windows with mingw-w64 (a static library and its
# header), for the history's store in the Windows build. The source is Debian
# 12's own package of SQLite (apt checks it against the archive's signed
# index), fetched with a deb-src entry of our own apart from the machine's apt
# sources; its one-file form is made from it with the host's tclsh and gcc.
#
# Usage: scripts/build-sqlite-windows.sh   builds when needed, prints the prefix
# TAVREL_QT_WINDOWS_ROOT sets where it lives (default ~/.cache/vesk-tavrel/qt-windows).
set -euo pipefail

debian_sqlite=3.40.1-2+deb12u2
root=${TAVREL_QT_WINDOWS_ROOT:-$HOME/.cache/vesk-tavrel/qt-windows}
prefix="$root/sqlite-$debian_sqlite-mingw"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# SQLite's one-file form is made by a Tcl script.
if ! command -v tclsh >/dev/null; then
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends tcl >&2
fi

sources="$root/sources"
apt="$sources/apt"
mkdir -p "$apt/lists/partial"
orig="$sources/sqlite3_${debian_sqlite%-*}.orig.tar.xz"
if [ ! -f "$orig" ]; then
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    > "$apt/sources.list"
  options=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o Dir::Etc::sourceparts=-
           -o "Dir::State::lists=$apt/lists" -o APT::Get::List-Cleanup=0)
  apt-get "${options[@]}" update >&2
  (cd "$sources" && apt-get "${options[@]}" source --download-only "sqlite3=$debian_sqlite" >&2)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xJf "$orig" -C "$work" --strip-components=1
# The one-file source is made by the host's tools: configure for the host.
(cd "$work" && ./configure --disable-tcl >/dev/null && make sqlite3.c >&2)

mkdir -p "$prefix/include" "$prefix/lib"
cc=x86_64-w64-mingw32-gcc-posix
# Threads are used (one connection per thread); the rest as the system's
# own package builds it where it matters to the history.
"$cc" -O2 -c "$work/sqlite3.c" -o "$work/sqlite3.o" \
  -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=0 -DSQLITE_ENABLE_COLUMN_METADATA \
  -DSQLITE_OMIT_LOAD_EXTENSION
x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
cp "$work/sqlite3.h" "$work/sqlite3ext.h" "$prefix/include/"
touch "$prefix/.complete"
echo "$prefix"
