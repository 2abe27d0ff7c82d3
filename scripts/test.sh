#!/usr/bin/env bash
# Builds and runs every test: Linux unit, integration and UI tests (headless,
# under Xvfb), the unit tests again with AddressSanitizer and UBSan, the tests
# below the views with ThreadSanitizer, the Windows cross build under Wine (with
# the window and its tests when Qt for Windows is built here), and a short run
# of each fuzz target. Ends with a table of each step's minutes.
#
# Budget: 45 minutes on a fresh 2-core machine, and 45 minutes with the
# Windows window's tests where Qt for Windows is built. What keeps it there:
#  - ccache (scripts/install-deps.sh installs it; cmake/TavrelCompilerCache.cmake)
#    answers what an earlier run, in any clone, already compiled;
#  - the tests' own code is compiled at -O1 in the optimised builds
#    (cmake/TavrelTesting.cmake), and the sanitizer builds keep only the line
#    tables their reports need (-g1; ThreadSanitizer's at -O1);
#  - each step builds only what it runs (the build presets' targets);
#  - the tests of the views run side by side, each on a display of its own
#    (scripts/test-displays.sh);
#  - under Wine each test executable runs its cases in one process.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds=${TAVREL_FUZZ_SECONDS:-20}
budget_minutes=45
# The compiler cache's folder, outside the checkout so that the machine keeps
# it; the build reads the same variable.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/vesk-tavrel/ccache}
# The QML compiler's C++ comes out in an order that follows Qt's hash seed and
# the addresses its objects get, both random per process: with the seed fixed
# and the addresses laid out the same (setarch -R), the same QML in the same
# folder makes the same C++ and the cache answers it. Builds only; the tests
# keep both random.
repeatable() { QT_HASH_SEED=0 setarch "$(uname -m)" -R "$@"; }
build() { repeatable cmake --build "$@"; }

# --- the step table -----------------------------------------------------------
# Each step says when it starts; at the end, however the run ends, a table
# shows where the time went.
step_names=()
step_seconds=()
current_step=""
step_started=0
end_step() {
  if [ -n "$current_step" ]; then
    step_names+=("$current_step")
    step_seconds+=($((SECONDS - step_started)))
    current_step=""
  fi
}
step() {
  end_step
  current_step="$*"
  step_started=$SECONDS
  printf '\n== %s (%d min %02d s in)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60))
}
minutes() { printf '%d.%d' $(($1 / 60)) $(($1 % 60 * 10 / 60)); }
print_steps() {
  local status=$1 failed=${current_step:-}
  end_step
  printf '\n== Step times (min)\n'
  local i
  for i in "${!step_names[@]}"; do
    printf '%6s  %s%s\n' "$(minutes "${step_seconds[$i]}")" "${step_names[$i]}" \
      "$([ "$status" -ne 0 ] && [ "${step_names[$i]}" = "$failed" ] && echo '  (failed)')"
  done
  printf '%6s  total (budget %d)\n' "$(minutes "$SECONDS")" "$budget_minutes"
  if command -v ccache >/dev/null; then
    ccache --print-stats 2>/dev/null |
      awk -F'\t' '$1=="direct_cache_hit"||$1=="preprocessed_cache_hit"{h+=$2} $1=="cache_miss"{m=$2}
                  END{if(h+m>0) printf "        compiler cache: %d of %d compilations answered\n", h, h+m}'
  fi
}
trap 'print_steps $?' EXIT

step "Packages"
bash scripts/install-deps.sh
command -v ccache >/dev/null && ccache --zero-stats >/dev/null

step "Linux build"
cmake --preset linux >/dev/null
build --preset linux-tests -j "$jobs"

step "Linux tests"
# The tests of the views each take one of the displays, the others run beside
# them; as many displays as cores.
bash scripts/test-displays.sh "$jobs" 1600x1000 bash -c \
  'ctest --test-dir build/linux --output-on-failure -j "$1" --resource-spec-file "$TAVREL_RESOURCE_SPEC"' _ "$jobs"

step "AddressSanitizer and UBSan build"
cmake --preset asan >/dev/null
build --preset asan -j "$jobs"

step "Unit tests with AddressSanitizer and UBSan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L unit

step "ThreadSanitizer build"
cmake --preset tsan >/dev/null
build --preset tsan -j "$jobs"

step "Native, services and state tests with ThreadSanitizer"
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

step "Windows cross build (native layer)"
bash scripts/wine-prefix.sh
cmake --preset mingw >/dev/null
build --preset mingw -j "$jobs"

step "Native layer's tests under Wine"
bash scripts/wine-tests.sh build/mingw -j "$jobs"

# Qt for Windows takes about 1 h 40 min to build on 2 cores, more than
# a fresh machine's run can spend beside the tests: it is built once by its own
# command (scripts/build-qt-windows.sh, or scripts/build-windows.sh) and used
# here whenever it is there. Then the whole program is built for Windows and
# its unit and view tests run under Wine, the views on a display of their own;
# the native layer's Wine tests ran in the step above.
#  - The screen is larger than the Linux step's: Windows keeps a window within
#    the screen, and the views are tested up to 1920x1080.
#  - Each test executable is one process; the executables of the views take
#    turns on the display, the others run beside them. A process that stops
#    writing for 90 s is stopped, and any test that fails is given a second run:
#    Wine processes have hung now and then.
if [ -f "$(bash scripts/build-qt-windows.sh --prefix)/.complete" ]; then
  step "Windows window build"
  repeatable bash scripts/build-windows.sh
  step "Windows window's tests under Wine"
  xvfb-run -a -s "-screen 0 2560x1600x24" \
    bash scripts/wine-tests.sh build/windows -L 'unit|ui' -j "$jobs" --repeat until-pass:2
else
  echo
  echo "Qt for Windows is not built here (bash scripts/build-qt-windows.sh builds it): the Windows window is left out."
fi

step "Fuzz build"
cmake --preset fuzz >/dev/null
build --preset fuzz -j "$jobs"

step "Fuzz targets (${fuzz_seconds} s each)"
for target in build/fuzz/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus" build/fuzz/artifacts
  # A failing input is kept as build/fuzz/artifacts/<target>-crash-…, not in the tree.
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
    -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" 2>&1 | tail -n 2
done
end_step

echo
echo "All tests passed in $((SECONDS / 60)) min $((SECONDS % 60)) s."
