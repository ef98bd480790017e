#!/usr/bin/env bash
# Builds everything and runs every test with CTest. Installs missing Debian packages first.
#   scripts/test.sh              the normal build (build/)
#   scripts/test.sh --sanitize   clang with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/, which
#                                also holds the fuzz targets that scripts/fuzz.sh runs)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ "${1:-}" = "--sanitize" ]; then
  build=$(scripts/sanitize-build.sh)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  build=build
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$build" -G Ninja "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 -LE e2e
# The end-to-end tests play missions in real time over a real relay between several processes; on a machine
# shared with a build, a scheduler stall can still cost one of them its mission. A failure is shown in
# full and the test runs once more; a second failure fails the run.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 -L e2e \
  --repeat until-pass:2
