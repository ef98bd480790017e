#!/usr/bin/env bash
# Builds every fuzz target (fuzz/, libFuzzer with AddressSanitizer and UBSan, clang) in build-fuzz/ and
# runs each for a share of a bounded total time. Exits non-zero on the first crash or sanitizer report;
# the reproducer is left in build-fuzz/artifacts/.
#   scripts/fuzz.sh [TOTAL_SECONDS]    (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-30}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
# Every library is instrumented for coverage and sanitizers, not only the fuzz binaries. UBSan's
# "function" check is left out: with coverage it makes clang 14 fail on coroutines ("Cannot represent a
# difference across sections").
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined"
flags="$flags -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja "${launcher[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSV_BUILD_FUZZ=ON -DSV_BUILD_TESTS=OFF -DSV_BUILD_BENCH=OFF \
  -DSV_BUILD_CLIENT=OFF "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
mapfile -t targets < <(ninja -C build-fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets" >&2
  exit 1
fi
ninja -C build-fuzz "${targets[@]}"
per=$(( total / ${#targets[@]} ))
[ "$per" -ge 1 ] || per=1
mkdir -p build-fuzz/artifacts
for t in "${targets[@]}"; do
  bin=$(find build-fuzz/fuzz -type f -name "$t" -perm -u+x | head -n1)
  corpus=build-fuzz/corpus/$t
  mkdir -p "$corpus"
  echo "== $t for ${per}s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$per" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/artifacts/"$t"- "$corpus"
done
