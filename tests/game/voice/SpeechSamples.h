// Speech made at test time: espeak-ng says a sentence in a voice and at a speed, sox turns it into the
// microphone's 16 kHz mono 16-bit and mixes in white noise at a level (repeatable: sox -R, so a run hears
// the same noise every time). Nothing is stored in the tree.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace sv::game::test {

struct SpeechSample {
  std::string text;   // what is said; empty for silence
  std::string voice;  // espeak-ng voice ("en-us", "en-us+f3")
  int speed = 160;    // words per minute
  double noise = 0;   // white noise amplitude, 0..1 of full scale
};

inline std::filesystem::path SpeechFolder() {
  static std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("sv-speech-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes the sample as a WAV file and returns its path; empty when a tool failed.
inline std::filesystem::path MakeSpeechWav(const SpeechSample& s, const std::string& name) {
  auto dir = SpeechFolder();
  auto raw = dir / (name + ".raw.wav");
  auto clean = dir / (name + ".clean.wav");
  auto out = dir / (name + ".wav");
  if (s.text.empty()) {
    if (!Shell("sox -R -n -r 16000 -c 1 -b 16 '" + clean.string() + "' trim 0 1.5")) return {};
  } else {
    // Quarter-second pads stand for the breath before and after speaking.
    if (!Shell("espeak-ng -v " + s.voice + " -s " + std::to_string(s.speed) + " -w '" + raw.string() +
               "' \"" + s.text + "\""))
      return {};
    if (!Shell("sox -R '" + raw.string() + "' -r 16000 -c 1 -b 16 '" + clean.string() + "' pad 0.25 0.25"))
      return {};
  }
  if (s.noise <= 0) {
    std::filesystem::rename(clean, out);
    return out;
  }
  auto noise = dir / (name + ".noise.wav");
  if (!Shell("sox -R '" + clean.string() + "' '" + noise.string() + "' synth whitenoise vol " +
             std::to_string(s.noise)))
    return {};
  if (!Shell("sox -R -m '" + clean.string() + "' '" + noise.string() + "' -b 16 '" + out.string() + "'"))
    return {};
  return out;
}

inline std::vector<int16_t> ReadSamples(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AudioClip clip;
  std::string error;
  EXPECT_TRUE(clip.LoadWav(bytes, &error)) << path << ": " << error;
  EXPECT_EQ(clip.frequency(), 16000);
  return clip.samples();
}

}  // namespace sv::game::test
