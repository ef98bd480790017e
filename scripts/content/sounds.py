"""Every sound clip under content/GameSounds and content/PhrasesSound, from nothing but sox and espeak-ng.

The clips are small on purpose (mono, 16 kHz, 16-bit, at most about two seconds): they stand in for the
real recordings, exercise the audio path end to end and keep the repository light. The output is the same
byte for byte on every run: sox runs in repeatable mode (-R, a fixed seed for its noise) and espeak-ng is
deterministic, so a regenerated clip shows up in git only when this file changed.

Every clip here is made by this project from synthesised noise, tones and speech: no recording and
nothing from another game goes in. They are the project's own work under the repository's licence."""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from . import common

RATE = "16000"
FORMAT = ["-r", RATE, "-c", "1", "-b", "16"]

# name: seconds, synth arguments, effects. Effects one per Sound value, at GameSounds/<name>; names with
# a folder are the hunt's and pre-hunt's; names starting with "_" are parts that JOINS put together.
SYNTH = {
    "CameraSound": (0.12, "whitenoise", "highpass 2500 fade 0 0.12 0.09"),
    "_thump": (0.30, "brownnoise", "lowpass 300 fade 0 0.30 0.26"),
    "_latch": (0.05, "square 900", "fade 0 0.05 0.04"),
    "_gulp": (0.14, "sine 240-110", "fade 0.01 0.14 0.05 pad 0 0.10"),
    "EMF_long": (0.50, "square 1250", "lowpass 3000 fade 0.01 0.50 0.02"),
    "EMF_short": (0.12, "square 1250", "lowpass 3000 fade 0.005 0.12 0.01"),
    "_slam": (0.60, "brownnoise", "lowpass 220 fade 0 0.60 0.5"),
    "LightSwitch": (0.04, "whitenoise", "highpass 3000 fade 0 0.04 0.035"),
    "OpenDoor": (0.90, "sawtooth 180-320", "tremolo 14 60 lowpass 1200 fade 0.05 0.90 0.2"),
    "RadioSound": (0.60, "whitenoise", "sinc 600-2800 tremolo 9 40 fade 0.02 0.60 0.1"),
    "ToolSwitch": (0.05, "square 2000", "fade 0 0.05 0.04"),
    "_creak": (0.60, "sawtooth 120-200", "tremolo 18 70 lowpass 900 fade 0.03 0.60 0.15"),
    "Writing": (1.00, "pinknoise", "highpass 1800 tremolo 11 90 fade 0.05 1.00 0.1"),
    "Ghost_scream": (1.20, "sawtooth 420-1300", "tremolo 30 50 overdrive 10 fade 0.02 1.20 0.3"),
    # A heartbeat is a thud in the chest, not a tone: a falling low sine, damped fast.
    "_beat1": (0.12, "sine 75-40", "lowpass 160 fade 0 0.12 0.1 pad 0 0.10"),
    "_beat2": (0.14, "sine 68-35", "lowpass 140 fade 0 0.14 0.12 pad 0 0.45"),
    # Short gasps in and out through the mouth, quick as fear makes them.
    "Player_panick": (1.50, "pinknoise", "sinc 400-2400 tremolo 2.7 100 fade 0.05 1.50 0.2"),
    "WheelTick": (0.02, "sine 3200", "fade 0 0.02 0.015"),
    "GhostDeath": (1.60, "sawtooth 900-70", "tremolo 7 60 reverb 50 fade 0 1.60 0.5"),
    "_tone1": (0.12, "sine 880", "fade 0.005 0.12 0.02"),
    "_tone2": (0.16, "sine 660", "fade 0.005 0.16 0.04"),
    "_clunk": (0.25, "square 85", "lowpass 500 fade 0 0.25 0.2"),
    "Truck_Engine": (2.00, "brownnoise", "lowpass 180 tremolo 24 70 fade 0.2 2.00 0.4"),
    # The radio's own clip: the hiss it plays while switched on (looped by its audio source).
    "Radio_hiss": (1.00, "whitenoise", "sinc 400-3500 fade 0.02 1.00 0.02"),
    "GhostHunt/Hunt_01_growl": (1.80, "sawtooth 70-55", "tremolo 6 80 overdrive 15 lowpass 900"),
    "GhostHunt/Hunt_02_steps": (1.60, "brownnoise", "lowpass 250 tremolo 2.5 100"),
    "GhostHunt/Hunt_03_wail": (1.80, "sine 500-700", "tremolo 5 60 reverb 70 fade 0.2 1.80 0.4"),
    "GhostPreHunt/PreHunt_01_rise": (1.50, "sine 90-400", "tremolo 4 50 fade 0.3 1.50 0.2"),
    "GhostPreHunt/PreHunt_02_breath": (1.40, "pinknoise", "sinc 200-900 tremolo 1.4 100 fade 0.2 1.40 0.3"),
    "GhostPreHunt/PreHunt_03_hum": (1.60, "sine 110 sine 113", "tremolo 0.8 80 fade 0.3 1.60 0.4"),

    # ---- the sound bed ----
    # The night outside: wind rising and falling, crickets, and parts that MIXES lays over each other.
    "_wind": (8.0, "brownnoise", "lowpass 500 tremolo 0.13 70 vol 0.8"),
    "_gust": (8.0, "pinknoise", "sinc 300-1400 tremolo 0.21 90 vol 0.25"),
    "_crickets": (8.0, "sine 4300", "tremolo 31 100 tremolo 0.9 80 vol 0.05"),
    "_bark": (0.16, "sawtooth 560-360", "lowpass 1100 overdrive 8 fade 0.01 0.16 0.08 pad 0 0.14"),
    # A house at rest: the hum of its wires and the air in a closed room, barely there.
    "Ambience/RoomTone": (6.0, "brownnoise", "lowpass 220 vol 0.6"),
    # Wood giving under weight and settling back; a few shapes so repeats do not show.
    "Ambience/Creaks/Creak_01": (0.70, "sawtooth 95-150", "tremolo 21 80 lowpass 800 fade 0.05 0.70 0.25"),
    "Ambience/Creaks/Creak_02": (0.45, "sawtooth 170-120", "tremolo 33 85 lowpass 1100 fade 0.02 0.45 0.2"),
    "Ambience/Creaks/Creak_03": (0.90, "sawtooth 80-105", "tremolo 12 90 lowpass 600 fade 0.1 0.90 0.4"),
    "Ambience/Creaks/Settle_01": (0.35, "brownnoise", "lowpass 260 fade 0 0.35 0.3"),
    # The hunt's first moment: a low blow under a high scrape, left ringing.
    "_stingLow": (2.2, "sawtooth 49", "overdrive 12 lowpass 500 fade 0 2.2 2.0"),
    "_stingHigh": (2.2, "sawtooth 1800-2400", "tremolo 23 70 highpass 900 fade 0 2.2 1.6 vol 0.35"),
    # The start screen: a slow music-box line over a drone, in A minor.
    "_drone": (11.0, "sine 55", "tremolo 0.3 40 vol 0.5 fade 2 11 3"),
    # The ghost up close in a hunt: breath in a low band.
    "Ghost/Breath": (2.4, "pinknoise", "sinc 120-650 tremolo 0.6 100 fade 0.3 2.4 0.6"),
    # Footsteps by what the floor is made of; each two shapes so a walk is not one sound repeated.
    "Footsteps/Wood_01": (0.16, "brownnoise", "lowpass 900 fade 0 0.16 0.13"),
    "Footsteps/Wood_02": (0.18, "brownnoise", "lowpass 750 fade 0 0.18 0.15"),
    "Footsteps/Tiles_01": (0.09, "whitenoise", "highpass 1800 fade 0 0.09 0.08"),
    "Footsteps/Tiles_02": (0.10, "whitenoise", "highpass 2200 fade 0 0.10 0.09"),
    "Footsteps/Carpet_01": (0.16, "brownnoise", "lowpass 260 fade 0.01 0.16 0.12"),
    "Footsteps/Carpet_02": (0.18, "brownnoise", "lowpass 220 fade 0.01 0.18 0.14"),
    "Footsteps/Gravel_01": (0.22, "whitenoise", "sinc 1200-5000 tremolo 70 90 fade 0 0.22 0.15"),
    "Footsteps/Gravel_02": (0.24, "whitenoise", "sinc 900-4500 tremolo 55 90 fade 0 0.24 0.17"),
}
# The theme's notes: name, seconds.
NOTES = [("A4", 0.7), ("C5", 0.7), ("E5", 0.7), ("A4", 0.7), ("B4", 0.7), ("D5", 0.7), ("G#4", 1.4),
         ("A4", 0.7), ("E5", 0.7), ("C5", 0.7), ("A4", 2.0)]
for i, (note, seconds) in enumerate(NOTES):
    SYNTH[f"_note{i:02}"] = (seconds, f"pluck {note}", f"fade 0 {seconds} {seconds * 0.8:.2f} vol 0.6")

# name: the parts, one after another.
JOINS = {
    "CloseDoor": ["_thump", "_latch"],
    "Drinking": ["_gulp", "_gulp", "_gulp"],
    "GhostCloseDoor": ["_slam", "_latch"],
    "WardrobeDoor": ["_creak", "_thump"],
    "Heartbeat": ["_beat1", "_beat2"],
    "Truck_door_panel": ["_tone1", "_tone2"],
    "Truck_Doors": ["_clunk", "_thump"],
    "_barks": ["_bark", "_bark"],
    "_melody": [f"_note{i:02}" for i in range(len(NOTES))],
}
# name: the parts played at once, each (part, seconds of silence before it).
MIXES = {
    "Ambience/Outside": [("_wind", 0), ("_gust", 0), ("_crickets", 0), ("_barks", 5.1)],
    "Ambience/HuntSting": [("_stingLow", 0), ("_stingHigh", 0.03)],
    "Ambience/Theme": [("_drone", 0), ("_melody", 0.5)],
}
# Effects over a joined clip.
AFTER_JOIN = {"GhostCloseDoor": "reverb 60", "_barks": "reverb 40 vol 0.25"}
# Effects over a mixed clip, before it is normalised.
AFTER_MIX = {"Ambience/HuntSting": "reverb 70", "Ambience/Theme": "reverb 60"}

# Radio replies: a low whisper through a narrow band. name: voice, pitch, speed, text.
RADIO = "sinc 500-3000 overdrive 6 tremolo 16 25"
REPLIES = {
    "Reply_01": ("en-us+m7", 20, 120, "Leave."),
    "Reply_02": ("en-us+m7", 15, 120, "Behind you."),
    "Reply_03": ("en-us+f4", 25, 115, "I am here."),
    "Reply_04": ("en-us+m7", 10, 110, "Get out."),
    "Reply_05": ("en-us+f4", 30, 120, "Closer."),
}
# The players' phrases: PhrasesSound/<voice>/<Phrase>, one folder per skin voice label.
# The hunting ghost's whispers, close to the ear: name, voice, pitch, speed, text.
WHISPER = "sinc 300-4000 reverb 30"
WHISPERS = {
    "Ghost/Whisper_01": ("en-us+whisper", 20, 100, "I see you."),
    "Ghost/Whisper_02": ("en-us+whisperf", 30, 95, "Stay."),
}
VOICES = {"Male": ("en-us+m3", 40), "Female": ("en-us+f3", 55)}
PHRASES = {"GiveMeASign": "Give me a sign!", "AreYouAngry": "Are you angry?"}


def sox(*args):
    subprocess.run(["sox", "-R", "-V1", *map(str, args)], check=True)


def speak(out, voice, pitch, speed, text, effects=""):
    with tempfile.NamedTemporaryFile(suffix=".wav") as spoken:
        subprocess.run(["espeak-ng", "-v", voice, "-p", str(pitch), "-s", str(speed), "-w", spoken.name, text],
                       check=True)
        sox(spoken.name, *FORMAT, out, *effects.split(), "norm", "-3")


def main():
    for tool in ("sox", "espeak-ng"):
        if not shutil.which(tool):
            sys.exit(f"sounds: {tool} is missing (scripts/install-deps.sh installs it)")
    sfx = common.CONTENT / "GameSounds"
    phrases = common.CONTENT / "PhrasesSound"
    for folder in ("GhostHunt", "GhostPreHunt", "GhostReplies", "Ambience/Creaks", "Footsteps", "Ghost"):
        (sfx / folder).mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        def clip(name):
            return Path(tmp) / (name + ".wav") if name.startswith("_") else sfx / (name + ".wav")

        for name, (seconds, synth, effects) in SYNTH.items():
            sox("-n", *FORMAT, clip(name), "synth", seconds, *synth.split(), *effects.split(), "norm", "-3")
        for name, parts in JOINS.items():
            sox(*[clip(p) for p in parts], *FORMAT, clip(name), "norm", "-3")
            if name in AFTER_JOIN:
                joined = Path(tmp) / "joined.wav"
                sox(clip(name), joined, *AFTER_JOIN[name].split())
                shutil.move(joined, clip(name))
        for name, parts in MIXES.items():
            delayed = []
            for part, delay in parts:
                padded = Path(tmp) / f"mix{len(delayed)}.wav"
                sox(clip(part), padded, "pad", delay, 0)
                delayed.append(padded)
            sox("-m", *delayed, *FORMAT, clip(name), *AFTER_MIX.get(name, "").split(), "norm", "-3")
    for name, (voice, pitch, speed, text) in REPLIES.items():
        speak(sfx / "GhostReplies" / (name + ".wav"), voice, pitch, speed, text, RADIO)
    for name, (voice, pitch, speed, text) in WHISPERS.items():
        speak(sfx / (name + ".wav"), voice, pitch, speed, text, WHISPER)
    for label, (voice, pitch) in VOICES.items():
        (phrases / label).mkdir(parents=True, exist_ok=True)
        for name, text in PHRASES.items():
            speak(phrases / label / (name + ".wav"), voice, pitch, 160, text)
