#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: when everything is present it only asks
# dpkg and returns in well under a second, so the build and test commands run it every time.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang clang-format clang-tidy
  libbullet-dev librecast-dev libenet-dev nlohmann-json3-dev libsqlite3-dev libstb-dev
  libturbojpeg0-dev libpng-dev libcurl4-openssl-dev libsodium-dev libarchive-dev libcli11-dev libsdl2-dev libimgui-dev
  libopenal-dev libasound2-dev libgl-dev libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  libepoxy-dev fonts-dejavu-core fonts-courier-prime libtinygltf-dev
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0 mesa-utils
  sox espeak-ng python3 python3-pil bc
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us libopus-dev
  redis-server libhiredis-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
