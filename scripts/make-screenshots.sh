#!/usr/bin/env bash
# Refreshes the pictures in docs/screenshots from the screenshot tests, which reach each view as a player
# does and draw it off-screen (no display needed): the start screen, the character menu, the hall lit and
# in a hunt, the hand print with the UV lamp on and off, the HUD's phrase panel, the ghost and the question
# after a dropped link to the team.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j4 --target client_tests
rm -rf build/screenshots
build/tests/client/client_tests --gtest_filter='ScreenshotTest.*:ReconnectPrompt.*'
mkdir -p docs/screenshots
for name in start-screen character-menu hall-lit-hud hall-lit hall-hunt uv-on uv-off hud-phrases ghost-shown reconnect-prompt; do
  cp "build/screenshots/$name.png" "docs/screenshots/$name.png"
done
