#!/usr/bin/env bash
# Builds the game and opens its window (without a display it says so and tells the example mission played
# headless instead). Installs missing Debian packages first. Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build -G Ninja "${launcher[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target shadowvorn
exec build/apps/shadowvorn/shadowvorn "$@"
