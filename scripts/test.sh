#!/usr/bin/env bash
# Builds and runs every test: Linux unit, integration and UI tests (headless,
# under Xvfb), the unit tests again with AddressSanitizer and UBSan, the tests
# below the views with ThreadSanitizer, the Windows cross build under Wine (with
# the window and its tests when Qt for Windows is built here), and a short run
# of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
fuzz_seconds=${TAVREL_FUZZ_SECONDS:-20}

# Each step says when it starts, so a slow machine's run shows where its time went.
step() { printf '\n== %s (%d min %02d s in)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

step "Linux build and tests"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
# The pointer is parked in the screen's far corner, outside every test window,
# so that no real crossing event hovers a row behind a test's back.
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c \
  'xdotool mousemove 1599 999 && ctest --test-dir build/linux --output-on-failure -j "$1"' _ "$jobs"

step "Unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L unit

step "Native, services and state tests with ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
# Some tests are left out here, not elsewhere, because what they hand across
# threads goes through Qt's own locks, inside its library, where
# ThreadSanitizer cannot see it ordered: two hand an exception over, and the
# controller's tests hand each scan to a task of Qt's global thread pool, which
# a pool thread still busy takes from Qt's queue without a wait the tool can
# see. They run under AddressSanitizer above. The suppressions name Qt's
# functions only; see the file.
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" \
  -E '^(Collect\.NoTableReadIsAScanErrorNotAnEmptyScan|PortScanner\.NativeErrorFailsTheScanWithItsMessage|Controller(Test|Lifetime|Live)\..*)$'

step "Windows cross build under Wine"
bash scripts/wine-prefix.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
bash scripts/wine-tests.sh build/mingw -j "$jobs"

step "The Windows window under Wine"
# Qt for Windows takes about 1 h 40 min to build on 2 cores, more than
# a fresh machine's run can spend beside the tests: it is built once by its own
# command (scripts/build-qt-windows.sh, or scripts/build-windows.sh) and used
# here whenever it is there. Then the whole program is built for Windows and
# its unit and view tests run under Wine, the views on a display of their own;
# the native layer's Wine tests ran in the step above.
#  - The screen is larger than the Linux step's: Windows keeps a window within
#    the screen, and the views are tested up to 1920x1080.
#  - One test at a time, and a test that hangs is given a second run after
#    its 90 s: Wine processes started side by side have hung now and then.
if [ -f "$(bash scripts/build-qt-windows.sh --prefix)/.complete" ]; then
  bash scripts/build-windows.sh
  xvfb-run -a -s "-screen 0 2560x1600x24" \
    bash scripts/wine-tests.sh build/windows -L 'unit|ui' --repeat until-pass:2
else
  echo "Qt for Windows is not built here (bash scripts/build-qt-windows.sh builds it): the Windows window is left out."
fi

step "Fuzz targets (${fuzz_seconds} s each)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
for target in build/fuzz/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus" build/fuzz/artifacts
  # A failing input is kept as build/fuzz/artifacts/<target>-crash-…, not in the tree.
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
    -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" 2>&1 | tail -n 2
done

echo
echo "All tests passed in $((SECONDS / 60)) min $((SECONDS % 60)) s."
