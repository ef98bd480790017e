#!/usr/bin/env bash
# Regenerates every sound clip of the game under content/ from nothing but sox and espeak-ng.
#
# The clips are small on purpose (mono, 16 kHz, 16-bit, at most about two seconds): they stand in for the
# real recordings, exercise the audio path end to end and keep the repository light. The output is the same
# byte for byte on every run: sox runs in repeatable mode (-R, a fixed seed for its noise) and espeak-ng is
# deterministic, so a regenerated clip shows up in git only when this script changed.
#
#   scripts/make-sounds.sh            writes the clips into content/
#   scripts/make-sounds.sh OUT_DIR    writes them under OUT_DIR instead (to compare with the committed ones)
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-content}"
rate=16000
sfx="$out/GameSounds"
phrases="$out/PhrasesSound"
mkdir -p "$sfx/GhostHunt" "$sfx/GhostPreHunt" "$sfx/GhostReplies"

for tool in sox espeak-ng; do
  command -v "$tool" >/dev/null || { echo "make-sounds: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# synth FILE SECONDS SYNTH-ARGS... [-- EFFECTS...]: one generated clip.
synth() {
  local file="$1" seconds="$2"
  shift 2
  local gen=() fx=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do gen+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  fx=("$@")
  sox -R -V1 -n -r "$rate" -c 1 -b 16 "$file" synth "$seconds" "${gen[@]}" "${fx[@]}" norm -3
}

# join OUT IN...: the inputs one after another.
join() {
  local file="$1"
  shift
  sox -R -V1 "$@" -r "$rate" -c 1 -b 16 "$file" norm -3
}

# speak FILE VOICE PITCH SPEED TEXT [-- EFFECTS...]: a spoken line, resampled to the game's rate.
speak() {
  local file="$1" voice="$2" pitch="$3" speed="$4" text="$5"
  shift 5
  [ $# -gt 0 ] && [ "$1" = "--" ] && shift
  local tmp
  tmp="$(mktemp --suffix=.wav)"
  espeak-ng -v "$voice" -p "$pitch" -s "$speed" -w "$tmp" "$text"
  sox -R -V1 "$tmp" -r "$rate" -c 1 -b 16 "$file" "$@" norm -3
  rm -f "$tmp"
}

tmpdir="$(mktemp -d)"
trap 'rm -rf "$tmpdir"' EXIT
t="$tmpdir"

# ---- effects, one per Sound value, at GameSounds/<name> ----
synth "$sfx/CameraSound.wav" 0.12 whitenoise -- highpass 2500 fade 0 0.12 0.09
synth "$t/thump.wav" 0.30 brownnoise -- lowpass 300 fade 0 0.30 0.26
synth "$t/latch.wav" 0.05 square 900 -- fade 0 0.05 0.04
join "$sfx/CloseDoor.wav" "$t/thump.wav" "$t/latch.wav"
synth "$t/gulp.wav" 0.14 sine 240-110 -- fade 0.01 0.14 0.05 pad 0 0.10
join "$sfx/Drinking.wav" "$t/gulp.wav" "$t/gulp.wav" "$t/gulp.wav"
synth "$sfx/EMF_long.wav" 0.50 square 1250 -- lowpass 3000 fade 0.01 0.50 0.02
synth "$sfx/EMF_short.wav" 0.12 square 1250 -- lowpass 3000 fade 0.005 0.12 0.01
synth "$t/slam.wav" 0.60 brownnoise -- lowpass 220 fade 0 0.60 0.5
join "$sfx/GhostCloseDoor.wav" "$t/slam.wav" "$t/latch.wav"
sox -R -V1 "$sfx/GhostCloseDoor.wav" "$t/gcd.wav" reverb 60 && mv "$t/gcd.wav" "$sfx/GhostCloseDoor.wav"
synth "$sfx/LightSwitch.wav" 0.04 whitenoise -- highpass 3000 fade 0 0.04 0.035
synth "$sfx/OpenDoor.wav" 0.90 sawtooth 180-320 -- tremolo 14 60 lowpass 1200 fade 0.05 0.90 0.2
synth "$sfx/RadioSound.wav" 0.60 whitenoise -- sinc 600-2800 tremolo 9 40 fade 0.02 0.60 0.1
synth "$sfx/ToolSwitch.wav" 0.05 square 2000 -- fade 0 0.05 0.04
synth "$t/creak.wav" 0.60 sawtooth 120-200 -- tremolo 18 70 lowpass 900 fade 0.03 0.60 0.15
join "$sfx/WardrobeDoor.wav" "$t/creak.wav" "$t/thump.wav"
synth "$sfx/Writing.wav" 1.00 pinknoise -- highpass 1800 tremolo 11 90 fade 0.05 1.00 0.1
synth "$sfx/Ghost_scream.wav" 1.20 sawtooth 420-1300 -- tremolo 30 50 overdrive 10 fade 0.02 1.20 0.3
synth "$t/beat1.wav" 0.12 sine 62 -- fade 0 0.12 0.1 pad 0 0.10
synth "$t/beat2.wav" 0.14 sine 55 -- fade 0 0.14 0.12 pad 0 0.45
join "$sfx/Heartbeat.wav" "$t/beat1.wav" "$t/beat2.wav"
synth "$sfx/Player_panick.wav" 1.50 pinknoise -- sinc 300-1800 tremolo 2.2 95 fade 0.1 1.50 0.3
synth "$sfx/WheelTick.wav" 0.02 sine 3200 -- fade 0 0.02 0.015
synth "$sfx/GhostDeath.wav" 1.60 sawtooth 900-70 -- tremolo 7 60 reverb 50 fade 0 1.60 0.5
synth "$t/tone1.wav" 0.12 sine 880 -- fade 0.005 0.12 0.02
synth "$t/tone2.wav" 0.16 sine 660 -- fade 0.005 0.16 0.04
join "$sfx/Truck_door_panel.wav" "$t/tone1.wav" "$t/tone2.wav"
synth "$t/clunk.wav" 0.25 square 85 -- lowpass 500 fade 0 0.25 0.2
join "$sfx/Truck_Doors.wav" "$t/clunk.wav" "$t/thump.wav"
synth "$sfx/Truck_Engine.wav" 2.00 brownnoise -- lowpass 180 tremolo 24 70 fade 0.2 2.00 0.4
# The radio's own clip: the hiss it plays while switched on (looped by its audio source).
synth "$sfx/Radio_hiss.wav" 1.00 whitenoise -- sinc 400-3500 fade 0.02 1.00 0.02

# ---- hunt and pre-hunt sounds (GameSounds/GhostHunt, GameSounds/GhostPreHunt) ----
synth "$sfx/GhostHunt/Hunt_01_growl.wav" 1.80 sawtooth 70-55 -- tremolo 6 80 overdrive 15 lowpass 900
synth "$sfx/GhostHunt/Hunt_02_steps.wav" 1.60 brownnoise -- lowpass 250 tremolo 2.5 100
synth "$sfx/GhostHunt/Hunt_03_wail.wav" 1.80 sine 500-700 -- tremolo 5 60 reverb 70 fade 0.2 1.80 0.4
synth "$sfx/GhostPreHunt/PreHunt_01_rise.wav" 1.50 sine 90-400 -- tremolo 4 50 fade 0.3 1.50 0.2
synth "$sfx/GhostPreHunt/PreHunt_02_breath.wav" 1.40 pinknoise -- sinc 200-900 tremolo 1.4 100 fade 0.2 1.40 0.3
synth "$sfx/GhostPreHunt/PreHunt_03_hum.wav" 1.60 sine 110 sine 113 -- tremolo 0.8 80 fade 0.3 1.60 0.4

# ---- radio replies (GameSounds/GhostReplies): a low whisper through a narrow band ----
radio=(sinc 500-3000 overdrive 6 tremolo 16 25)
speak "$sfx/GhostReplies/Reply_01.wav" en-us+m7 20 120 "Leave." -- "${radio[@]}"
speak "$sfx/GhostReplies/Reply_02.wav" en-us+m7 15 120 "Behind you." -- "${radio[@]}"
speak "$sfx/GhostReplies/Reply_03.wav" en-us+f4 25 115 "I am here." -- "${radio[@]}"
speak "$sfx/GhostReplies/Reply_04.wav" en-us+m7 10 110 "Get out." -- "${radio[@]}"
speak "$sfx/GhostReplies/Reply_05.wav" en-us+f4 30 120 "Closer." -- "${radio[@]}"

# ---- the players' phrases: PhrasesSound/<voice>/<Phrase>, one folder per skin voice label ----
for voice in Male Female; do
  mkdir -p "$phrases/$voice"
  case "$voice" in
    Male) v=en-us+m3 p=40 ;;
    Female) v=en-us+f3 p=55 ;;
  esac
  speak "$phrases/$voice/GiveMeASign.wav" "$v" "$p" 160 "Give me a sign!"
  speak "$phrases/$voice/AreYouAngry.wav" "$v" "$p" 160 "Are you angry?"
done

echo "make-sounds: wrote $(find "$sfx" "$phrases" -name '*.wav' | wc -l) clips under $out" >&2
