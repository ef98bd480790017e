#!/usr/bin/env bash
# Frames a second in the window path: the house at 1280 x 720 with the EMF reader held, drawn by
# software OpenGL under a virtual display, on 2 cores (taskset) and on all of them, at the lowest
# graphics preset and at the default (High).
#   scripts/bench-window.sh [DISPLAY_NUMBER]    (default 97; the display is started and stopped here)
set -euo pipefail
cd "$(dirname "$0")/.."
display=":${1:-97}"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j4 --target client_bench
Xvfb "$display" -screen 0 1280x720x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
fps() {  # preset, then the command that runs the benchmark
  local preset=$1
  shift
  DISPLAY=$display "$@" build/bench/client/client_bench --benchmark_filter="BM_HeldToolFrame/$preset/" 2>/dev/null |
    sed -n 's/.*fps=\([0-9.]*\).*/\1/p'
}
printf '%-10s %10s %10s\n' cores "Low" "High"
printf '%-10s %10s %10s\n' 2 "$(fps 0 taskset -c 0,1)" "$(fps 2 taskset -c 0,1)"
printf '%-10s %10s %10s\n' "all ($(nproc))" "$(fps 0)" "$(fps 2)"
