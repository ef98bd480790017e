#!/usr/bin/env bash
# Builds the downloadable content that a static HTTP server serves (content-server/bundles/):
#   shaders.tar   content-dlc/Shaders/...             the GLSL that only the downloadable locations use
#   scenes.tar    content-dlc/{Scenes,Prefabs,Lighting}/...  the locations and what they alone need
#   manifest.json each bundle's name, size and SHA-256; manifest.json.sig its Ed25519 signature
# The archives are plain tar, sorted, with fixed owners and times, so the same input gives the same bytes.
#
# Signing needs the content key's private half, which never enters the repository: a PEM file named by
# SV_CONTENT_SIGNING_KEY (default ~/.config/shadowvorn/content-signing.pem). The game checks the manifest
# against the public half, built in as ContentSettings::kDefaultPublicKey and settable as
# "ContentPublicKey". Without the project's key, make one (`scripts/make-bundles.sh --new-key`), sign with
# it, and give the game its public key (printed here).
#   scripts/make-bundles.sh [--new-key] [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
key=${SV_CONTENT_SIGNING_KEY:-$HOME/.config/shadowvorn/content-signing.pem}
if [ "${1:-}" = "--new-key" ]; then
  shift
  mkdir -p "$(dirname "$key")"
  [ -e "$key" ] && { echo "make-bundles: $key exists; not replacing it" >&2; exit 1; }
  (umask 077 && openssl genpkey -algorithm ed25519 -out "$key")
fi
out=${1:-content-server/bundles}
if [ ! -r "$key" ]; then
  echo "make-bundles: no signing key at $key (set SV_CONTENT_SIGNING_KEY, or --new-key)" >&2
  exit 1
fi
mkdir -p "$out"
tarflags=(--sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner --format=posix
          --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime)
(cd content-dlc && tar "${tarflags[@]}" -cf - Shaders) > "$out/shaders.tar"
scene_dirs=()
for d in Scenes Prefabs Lighting; do [ -d "content-dlc/$d" ] && scene_dirs+=("$d"); done
(cd content-dlc && tar "${tarflags[@]}" -cf - "${scene_dirs[@]}") > "$out/scenes.tar"
python3 - "$out" <<'PY'
import hashlib, json, os, sys
out = sys.argv[1]
files = []
for name in ["shaders.tar", "scenes.tar"]:
    data = open(os.path.join(out, name), "rb").read()
    files.append({"name": name, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
with open(os.path.join(out, "manifest.json"), "w") as f:
    f.write(json.dumps({"format": 1, "files": files}, indent=1, sort_keys=True) + "\n")
PY
openssl pkeyutl -sign -inkey "$key" -rawin -in "$out/manifest.json" -out "$out/manifest.json.sig"
echo "make-bundles: signed with the key whose public half is $(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d " \n")"
