#!/usr/bin/env bash
# Builds the whole program for x86_64 Windows: Qt for Windows when it is not
# built yet (scripts/build-qt-windows.sh; about an hour and a half on 2 cores,
# once), SQLite for Windows, then the window, the tools and the tests, and
# gathers the program, Qt's libraries, plugins and QML modules into
# build/windows/vesk-tavrel-windows-x64.zip, which runs on Windows without Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

qt=$(bash scripts/build-qt-windows.sh)
sqlite=$(bash scripts/build-sqlite-windows.sh)

# Qt's own toolchain file for the target, with ours beneath it: the compilers,
# and Wine to run what is built (the tests, the QML type registration).
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DSQLite3_INCLUDE_DIR="$sqlite/include" -DSQLite3_LIBRARY="$sqlite/lib/libsqlite3.a" \
  -DCMAKE_INSTALL_BINDIR=. -DTAVREL_BUILD_BENCH=OFF >/dev/null
cmake --build build/windows -j "$jobs"
bash scripts/deploy-windows.sh build/windows "$qt"
