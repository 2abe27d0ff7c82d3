#!/usr/bin/env bash
# Builds the Qt 6.4.2 modules the window needs for x86_64 Windows with
# mingw-w64, into a prefix outside the checkout, keyed by the inputs: the
# source archives' checksums, our patches of them (scripts/qt-windows) and the
# options each module is configured with. A prefix that is already complete is
# reused as it is.
#
# Inputs:
#  - qtbase 6.4.2: Debian 12's source package (apt verifies it against the
#    archive's signed index), fetched with a deb-src entry of our own, apart
#    from the machine's apt sources;
#  - qtdeclarative, qtshadertools, qt5compat: ../shared/qt-src when it is there (this
#    workplace, whose machines cannot reach Qt's servers), else Qt's official
#    6.4.2 source archives; either way checked against the sha256 sums below;
#  - host tools: Debian 12's own Qt 6.4.2 (moc, rcc, qmlcachegen, qsb, …).
#
# Usage: scripts/build-qt-windows.sh            builds when needed, prints the prefix
#        scripts/build-qt-windows.sh --prefix   prints the prefix it would use
# TAVREL_QT_SOURCES names the folder of the module archives (default
# ../shared/qt-src beside the checkout); TAVREL_QT_WINDOWS_ROOT sets where
# prefixes and sources live
# (default ~/.cache/vesk-tavrel/qt-windows).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

qt_version=6.4.2
debian_qtbase=6.4.2+dfsg-10
declare -A sha256=(
  [qtdeclarative]=bcbf3e6aeae6a488dbf2f3b49eb94454127e88aa1173ce0aba1e58cc2cf54dc6
  [qt5compat]=7e9a1d70058bf886ee09e6596c915dd336ae531aae70906aa4d6960a1aa3f375
  [qtshadertools]=fc92c053d09af1804728fd1b2609a725e63de86356a06a676ddb43bf74089657
)
root=${TAVREL_QT_WINDOWS_ROOT:-$HOME/.cache/vesk-tavrel/qt-windows}
shared_sources=${TAVREL_QT_SOURCES:-$here/../shared/qt-src}
jobs=$(nproc)

# What each module is configured with; the prefix is keyed by these and by the
# sources, so a change to either builds a new Qt beside the old one.
qtbase_options=(-DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
  -DFEATURE_widgets=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=desktop
  -DFEATURE_tabletevent=OFF)  # Debian's source has no wintab.h
qtdeclarative_options=(-DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF
  -DFEATURE_quickcontrols2_universal=OFF -DFEATURE_quickcontrols2_windows=OFF
  -DFEATURE_quickcontrols2_macos=OFF -DFEATURE_quickcontrols2_ios=OFF
  -DFEATURE_qml_debug=OFF)
qtshadertools_options=()
qt5compat_options=()
toolchain='set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)'

# Our changes to the sources, applied when they are unpacked.
patches="$here/scripts/qt-windows"

key=$(printf '%s\n' "$qt_version" "$debian_qtbase" "${sha256[@]}" "${qtbase_options[@]}" \
        "${qtdeclarative_options[@]}" "${qtshadertools_options[@]}" "${qt5compat_options[@]}" "$toolchain" \
        "$(cat "$patches"/*.patch)" |
      sha256sum | cut -c1-16)
prefix="$root/qt-$qt_version-mingw-$key"

if [ "${1:-}" = "--prefix" ]; then
  echo "$prefix"
  exit 0
fi
# The toolkit's own texts (buttons of its dialogs, its messages) in every
# language, for the modules built here: Debian's compiled catalogs of the same
# Qt version, which are the same on every system. Kept in step with the
# host's package on every run, built or not.
copy_translations() {
  mkdir -p "$prefix/translations"
  cp -u /usr/share/qt6/translations/qtbase_*.qm /usr/share/qt6/translations/qtdeclarative_*.qm \
    "$prefix/translations/"
}
if [ -f "$prefix/.complete" ]; then
  copy_translations
  echo "$prefix"
  exit 0
fi

step() { printf '\n== %s\n' "$*" >&2; }

# Host tools beyond the Linux build's: the shader baker (qsb) and its CMake
# package, which Qt Quick and the graphical effects bake their shaders with;
# and the toolkit's compiled translations (above).
missing=()
for p in qt6-shader-baker qt6-shadertools-dev qt6-translations-l10n; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
sources="$root/sources"
work="$root/build-$key"
mkdir -p "$sources" "$work"
# The installed Qt refers to this file from its own toolchain file, so it lives
# beside the build rather than in the checkout.
printf '%s\n' "$toolchain" > "$work/mingw-w64.cmake"

# --- sources ------------------------------------------------------------------
fetch_qtbase() {
  local orig="$sources/qt6-base_${debian_qtbase%-*}.orig.tar.xz"
  [ -f "$orig" ] && return
  step "qtbase $qt_version from Debian's source archive"
  local apt="$sources/apt"
  mkdir -p "$apt/lists/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    > "$apt/sources.list"
  local options=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o Dir::Etc::sourceparts=-
                 -o "Dir::State::lists=$apt/lists" -o APT::Get::List-Cleanup=0)
  apt-get "${options[@]}" update >&2
  (cd "$sources" && apt-get "${options[@]}" source --download-only "qt6-base=$debian_qtbase" >&2)
}

fetch_module() {  # module
  local name="$1-everywhere-src-$qt_version.tar.xz"
  local target="$sources/$name"
  if [ ! -f "$target" ]; then
    if [ -f "$shared_sources/$name" ]; then
      cp "$shared_sources/$name" "$target.part"
    else
      step "$1 $qt_version from Qt's source archive"
      curl -fL --retry 3 -o "$target.part" \
        "https://download.qt.io/archive/qt/${qt_version%.*}/$qt_version/submodules/$name"
    fi
    mv "$target.part" "$target"
  fi
  echo "${sha256[$1]}  $target" | sha256sum -c --quiet - ||
    { echo "$target: checksum mismatch" >&2; rm -f "$target"; exit 1; }
}

unpack() {  # archive directory [patch…]
  local archive=$1 dir=$2 patch
  shift 2
  [ -d "$dir" ] && return
  rm -rf "$dir.part"
  mkdir -p "$dir.part"
  tar -xJf "$archive" -C "$dir.part" --strip-components=1
  for patch in "$@"; do
    (cd "$dir.part" && git apply -p1 "$patch")
  done
  mv "$dir.part" "$dir"
}

fetch_qtbase
fetch_module qtdeclarative
fetch_module qtshadertools
fetch_module qt5compat
unpack "$sources/qt6-base_${debian_qtbase%-*}.orig.tar.xz" "$work/qtbase-src"
unpack "$sources/qtdeclarative-everywhere-src-$qt_version.tar.xz" "$work/qtdeclarative-src"
unpack "$sources/qtshadertools-everywhere-src-$qt_version.tar.xz" "$work/qtshadertools-src"
unpack "$sources/qt5compat-everywhere-src-$qt_version.tar.xz" "$work/qt5compat-src" \
  "$patches/qt5compat-effects-only.patch"

# --- builds -------------------------------------------------------------------
host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "${host[@]}")

# Each module is built and installed once; a run that stopped goes on with the
# first module not installed yet. qtbase takes our toolchain file, the modules
# above it the installed Qt's own.
module() {  # name toolchain [options…]
  local name=$1 toolchain_file=$2
  shift 2
  [ -f "$prefix/.installed-$name" ] && return
  cmake -S "$work/$name-src" -B "$work/$name" "${common[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" "$@" >&2
  cmake --build "$work/$name" -j "$jobs" >&2
  cmake --install "$work/$name" >&2
  touch "$prefix/.installed-$name"
}
qt_toolchain="$prefix/lib/cmake/Qt6/qt.toolchain.cmake"

step "qtbase: Core, Gui, Network, Concurrent, Test, OpenGL, the Windows platform plugin"
module qtbase "$work/mingw-w64.cmake" "${qtbase_options[@]}"

step "qtdeclarative: Qml, Quick, Quick Controls (Basic, Material), Dialogs, Layouts"
module qtdeclarative "$qt_toolchain" "${qtdeclarative_options[@]}"

step "qtshadertools: the shader baker the graphical effects use at run time"
module qtshadertools "$qt_toolchain" "${qtshadertools_options[@]}"

step "qt5compat: the graphical effects"
module qt5compat "$qt_toolchain" "${qt5compat_options[@]}"

copy_translations
touch "$prefix/.complete"
echo "$prefix"
