#!/usr/bin/env bash
# Builds every fuzz target (fuzz/, libFuzzer with AddressSanitizer and UBSan, clang) in build-asan/, the
# same build as scripts/test.sh --sanitize, and runs each for a share of a bounded total time. Exits
# non-zero on the first crash or sanitizer report; the reproducer is left in build-asan/fuzz-artifacts/.
#   scripts/fuzz.sh [TOTAL_SECONDS]    (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-30}
build=$(scripts/sanitize-build.sh)
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets" >&2
  exit 1
fi
ninja -C "$build" "${targets[@]}"
per=$(( total / ${#targets[@]} ))
[ "$per" -ge 1 ] || per=1
mkdir -p "$build"/fuzz-artifacts
for t in "${targets[@]}"; do
  bin=$(find "$build"/fuzz -type f -name "$t" -perm -u+x | head -n1)
  corpus=$build/fuzz-corpus/$t
  mkdir -p "$corpus"
  echo "== $t for ${per}s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -max_total_time="$per" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build"/fuzz-artifacts/"$t"- "$corpus"
done
