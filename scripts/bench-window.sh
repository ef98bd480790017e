#!/usr/bin/env bash
# Frames a second in the window path: the house at 1280 x 720 with the EMF reader held, drawn by
# software OpenGL (llvmpipe) under a virtual display, per graphics preset, on 2 cores (taskset and
# LP_NUM_THREADS=2) and on all of them.
#   scripts/bench-window.sh [DISPLAY_NUMBER] [BASELINE_CLIENT_BENCH]
# (display default 97; it is started and stopped here). With a second argument, another build's
# client_bench (main's, say) runs in the same session and its figures are printed beside.
set -euo pipefail
cd "$(dirname "$0")/.."
display=":${1:-97}"
baseline=${2:-}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j4 --target client_bench
Xvfb "$display" -screen 0 1280x720x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
fps() {  # binary, preset, cores (2 or all)
  local bin=$1 preset=$2 cores=$3
  if [ "$cores" = 2 ]; then
    DISPLAY=$display LP_NUM_THREADS=2 taskset -c 0,1 "$bin" --benchmark_filter="BM_HeldToolFrame/$preset/" 2>/dev/null
  else
    DISPLAY=$display "$bin" --benchmark_filter="BM_HeldToolFrame/$preset/" 2>/dev/null
  fi | sed -n 's/.*fps=\([0-9.]*\).*/\1/p'
}
row() {  # label, binary, cores
  printf '%-22s %8s %8s %8s\n' "$1" "$(fps "$2" 0 "$3")" "$(fps "$2" 1 "$3")" "$(fps "$2" 2 "$3")"
}
printf '%-22s %8s %8s %8s\n' "" Low Medium High
for cores in 2 all; do
  label="$cores cores"
  [ "$cores" = all ] && label="all ($(nproc)) cores"
  row "$label" build/bench/client/client_bench "$cores"
  [ -n "$baseline" ] && row "  baseline" "$baseline" "$cores"
done
