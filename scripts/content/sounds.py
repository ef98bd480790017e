"""Every sound clip under content/GameSounds and content/PhrasesSound, from nothing but sox and espeak-ng.

The clips are small on purpose (mono, 16 kHz, 16-bit, at most about two seconds): they stand in for the
real recordings, exercise the audio path end to end and keep the repository light. The output is the same
byte for byte on every run: sox runs in repeatable mode (-R, a fixed seed for its noise) and espeak-ng is
deterministic, so a regenerated clip shows up in git only when this file changed."""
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
    "_beat1": (0.12, "sine 62", "fade 0 0.12 0.1 pad 0 0.10"),
    "_beat2": (0.14, "sine 55", "fade 0 0.14 0.12 pad 0 0.45"),
    "Player_panick": (1.50, "pinknoise", "sinc 300-1800 tremolo 2.2 95 fade 0.1 1.50 0.3"),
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
}

# name: the parts, one after another.
JOINS = {
    "CloseDoor": ["_thump", "_latch"],
    "Drinking": ["_gulp", "_gulp", "_gulp"],
    "GhostCloseDoor": ["_slam", "_latch"],
    "WardrobeDoor": ["_creak", "_thump"],
    "Heartbeat": ["_beat1", "_beat2"],
    "Truck_door_panel": ["_tone1", "_tone2"],
    "Truck_Doors": ["_clunk", "_thump"],
}
# Effects over a joined clip.
AFTER_JOIN = {"GhostCloseDoor": "reverb 60"}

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
    for folder in ("GhostHunt", "GhostPreHunt", "GhostReplies"):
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
    for name, (voice, pitch, speed, text) in REPLIES.items():
        speak(sfx / "GhostReplies" / (name + ".wav"), voice, pitch, speed, text, RADIO)
    for label, (voice, pitch) in VOICES.items():
        (phrases / label).mkdir(parents=True, exist_ok=True)
        for name, text in PHRASES.items():
            speak(phrases / label / (name + ".wav"), voice, pitch, 160, text)
