#!/usr/bin/env bash
# Configures build-asan/: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the tests and the
# fuzz targets in one build, so CI compiles the instrumented code once. Used by scripts/test.sh
# --sanitize and scripts/fuzz.sh; prints the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON -DSV_BUILD_FUZZ=ON -DSV_BUILD_BENCH=OFF >/dev/null
echo "$build"
