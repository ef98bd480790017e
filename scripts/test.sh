#!/usr/bin/env bash
# Builds everything and runs every test with CTest. Installs missing Debian packages first.
#   scripts/test.sh              the normal build (build/)
#   scripts/test.sh --sanitize   clang with AddressSanitizer + UndefinedBehaviorSanitizer, every test but the
#                                end-to-end missions (build-asan/, which also holds the fuzz targets that
#                                scripts/fuzz.sh runs)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ "${1:-}" = "--sanitize" ]; then
  build=$(scripts/sanitize-build.sh)
  # Without intercept_tls_get_addr=0, clang 14's runtime now and then misreads a dynamic TLS block and
  # LeakSanitizer's tracer crashes at exit after a passing test ("Tracer caught signal 11"); with it the
  # whole suite runs clean, with no leak found that was not there before.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  build=build
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  # SV_DEBUG_INFO=OFF (as .ci/run sets it) builds without debug information, a third faster.
  cmake -S . -B "$build" -G Ninja "${launcher[@]}" -DSV_DEBUG_INFO="${SV_DEBUG_INFO:-ON}" >/dev/null
fi
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 -LE e2e
# The end-to-end tests play missions in real time over a real relay between several processes. They run
# in the normal build only: the code they drive runs under the sanitizers in the tests above (the runner
# and the relay as child processes included), and on two cores the sanitized missions would add six
# minutes to CI. They mostly wait on the wall clock, so twice as many as cores run at once. On a machine
# shared with a build a scheduler stall can still cost one of them its mission: a failure is shown in
# full and the test runs once more; a second failure fails the run.
if [ "${1:-}" != "--sanitize" ]; then
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$((2 * jobs))" --timeout 300 -L e2e \
    --repeat until-pass:2
fi
