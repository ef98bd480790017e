#!/usr/bin/env bash
# Refreshes the pictures in docs/screenshots from the screenshot tests, which reach each view as a player
# does and draw it off-screen (no display needed): the start screen, the character menu, the hall lit and
# in a hunt, the hand print with the UV lamp on and off, the HUD's phrase panel, the eight tools held in
# the hand and switched on, the ghost and the question after a dropped link to the team, the HUD over a
# white and a black wall, the death screen, the gallery's empty frames and the results, the journal's
# notebook and the camera's tuning scope; and the team hub
# with the bots the leader added, over a relay started here on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j4 --target client_tests
rm -rf build/screenshots
build/tests/client/client_tests --gtest_filter='ScreenshotTest.*:ReconnectPrompt.*'
mkdir -p docs/screenshots
for name in start-screen character-menu hall-lit-hud hall-lit hall-hunt uv-on uv-off hud-phrases held-tools ghost-shown \
  reconnect-prompt hud-white-wall hud-black-wall hud-objectives death-screen gallery results journal camera-tuning; do
  cp "build/screenshots/$name.png" "docs/screenshots/$name.png"
done
cmake --build build -j4 --target shadowvorn shadowvorn-relay
relay_out=$(mktemp)
build/apps/shadowvorn-relay/shadowvorn-relay --address 127.0.0.1 --port 0 --shards 0 --quiet >"$relay_out" 2>&1 &
relay=$!
trap 'kill "$relay" 2>/dev/null; rm -f "$relay_out"' EXIT
for _ in $(seq 50); do grep -q "listening on" "$relay_out" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on .*:\([0-9]*\).*/\1/p' "$relay_out" | head -1)
build/apps/shadowvorn/shadowvorn --screenshot docs/screenshots/hub-with-bots.png --scene MultiplayerHub --relay "127.0.0.1:$port"
