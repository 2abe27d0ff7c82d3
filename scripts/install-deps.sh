#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ pkg-config git ccache
  # Qt 6 with Qt Quick
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-qpa-plugins
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qt5compat-graphicaleffects
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  qt6-translations-l10n libgl-dev
  # the history's store
  libsqlite3-dev
  # fonts
  fonts-material-design-icons-iconfont fonts-dejavu-core
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev iproute2 procps
  # Windows cross build, run under Wine
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
  # fuzzing and sanitizers
  clang libclang-rt-14-dev libtsan2
  # headless display for the UI tests and screenshots
  xvfb xauth libgl1-mesa-dri libegl-mesa0 xdotool imagemagick dbus
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}; run this script as root." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
