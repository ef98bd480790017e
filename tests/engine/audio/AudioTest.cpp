/*
 * Checks the path of a sound from WAV bytes to the voices handed to the audio backend. The decoder
 * tests build files in memory and pass them straight to LoadWav. The source and mixer tests write
 * their files to a temporary content folder, load them through an App and drive one AudioSource.
 * The headless backend records plays, stops and the current parameters of a voice, and the
 * assertions read that record. New plays are in it at once, while changes to a playing source are
 * checked after a frame has run.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/App.h"
#include "engine/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "support/TempContent.h"

namespace sv {
namespace {

// A minimal RIFF/WAVE writer for test files.
struct Wav {
  uint16_t format = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  std::vector<uint8_t> data;
  bool extensible = false;
  // A negative value means the block align is worked out from channels and bits; zero or more is
  // written as it stands, even if it contradicts them.
  int blockAlignOverride = -1;
  // Zero means the true size of data is written. Another value changes just the size the header
  // claims, not the bytes that follow.
  uint32_t dataSizeOverride = 0;

  std::string Build() const {
    std::string out = "RIFF....WAVE";
    auto u16 = [&](uint16_t v) { out += static_cast<char>(v & 0xff), out += static_cast<char>(v >> 8); };
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // Bytes in one frame across the channels: 2 channels of 16 bits give 4.
    uint16_t align =
        blockAlignOverride >= 0 ? static_cast<uint16_t>(blockAlignOverride) : channels * bits / 8;
    out += "fmt ";
    // The extensible form adds 24 bytes to the plain 16: the 2-byte extension size, then 22 bytes
    // made of 2 for the valid bits, 4 for the channel mask and 16 for the sub-format.
    u32(extensible ? 40 : 16);
    // 0xFFFE marks the extensible form. The real format code then moves to the first two bytes of
    // the sub-format below, where the decoder has to look for it.
    u16(extensible ? 0xFFFE : format);
    u16(channels);
    u32(rate);
    u32(rate * align);
    u16(align);
    u16(bits);
    if (extensible) {
      u16(22);
      u16(bits);
      u32(0);
      u16(format);
      // The length is given because the literal holds zero bytes; without it the string would end
      // at the first one.
      out += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    out += "LIST";  // an unrelated chunk of odd length, padded, that readers must skip
    // The size says 3 although 4 bytes follow, since RIFF does not count the pad byte. A reader
    // that moves on by 3 would look for the data chunk one byte too early.
    u32(3);
    out += std::string("abc\0", 4);
    out += "data";
    u32(dataSizeOverride ? dataSizeOverride : static_cast<uint32_t>(data.size()));
    out.append(data.begin(), data.end());
    return out;
  }
};

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(AudioClip, DecodesEveryPcmLayoutToTheSameSamples) {
  // Full scale negative, zero and half positive in each layout.
  auto f32 = [](float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    return std::vector<uint8_t>(b, b + 4);
  };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* name;
    Wav wav;
  };
  // 8-bit samples are unsigned with their zero at 0x80, while the wider integers are signed and
  // little-endian. So 0xC0 is 192 - 128 = 64, and 64 * 256 = 16384, the same value as the 16-bit
  // bytes 00 40.
  Case cases[] = {
      {"8-bit", {1, 1, 8000, 8, {0x00, 0x80, 0xC0}}},
      {"16-bit", {1, 1, 8000, 16, {0x00, 0x80, 0x00, 0x00, 0x00, 0x40}}},
      {"24-bit", {1, 1, 8000, 24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}}},
      {"32-bit", {1, 1, 8000, 32, {0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x40}}},
      {"float", {3, 1, 8000, 32, cat({f32(-1.0f), f32(0.0f), f32(0.5f)})}},
      {"extensible 16-bit", {1, 1, 8000, 16, {0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, true}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioClip clip;
    std::string error;
    ASSERT_TRUE(clip.LoadWav(Bytes(c.wav.Build()), &error)) << error;
    ASSERT_EQ(clip.samples().size(), 3u);
    EXPECT_EQ(clip.samples()[0], -32768 + (std::string_view(c.name) == "float"));  // float -1 maps to -32767
    EXPECT_EQ(clip.samples()[1], 0);
    // The tolerance of 1 is for the float layout, where 0.5 * 32767 = 16383.5 falls between two
    // integers.
    EXPECT_NEAR(clip.samples()[2], 16384, 1);
    EXPECT_DOUBLE_EQ(clip.length(), 3.0 / 8000);
  }
  // A frame is 2 channels of 2 bytes, so 4002 bytes hold 1000 whole frames and 2 bytes that must
  // be dropped. At 4000 frames a second that is 0.25 s.
  Wav stereo{1, 2, 4000, 16, std::vector<uint8_t>(4 * 1000 + 2)};  // 1000 frames and half a frame
  AudioClip clip;
  ASSERT_TRUE(clip.LoadWav(Bytes(stereo.Build())));
  EXPECT_EQ(clip.channels(), 2);
  EXPECT_EQ(clip.frames(), 1000u);
  EXPECT_DOUBLE_EQ(clip.length(), 0.25);
}

TEST(AudioClip, RefusesDamagedOrUnsupportedFiles) {
  Wav ok{1, 1, 8000, 16, {0, 0, 1, 0}};
  std::string noData = ok.Build();
  // Cuts the file just before the data chunk, so the format chunk and the LIST chunk are still
  // whole.
  noData.resize(noData.find("data"));
  std::string noFormat = ok.Build();
  noFormat.replace(noFormat.find("fmt "), 4, "junk");
  Wav adpcm = ok;
  adpcm.format = 2;
  Wav misaligned = ok;
  // One channel of 16 bits needs a block align of 2, so 3 contradicts the rest of the header.
  misaligned.blockAlignOverride = 3;
  Wav noChannels = ok;
  noChannels.channels = 0;
  // 24 bytes are the 12 of the RIFF header, the 8 of the chunk header and the first 4 of the 16
  // format bytes it promises.
  std::string fmtPastEnd = ok.Build().substr(0, 24);
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not riff", "OggS and more bytes here"},
      {"no data chunk", noData},
      {"no format chunk", noFormat},
      {"adpcm", adpcm.Build()},
      {"block align", misaligned.Build()},
      {"no channels", noChannels.Build()},
      {"format chunk past the end", fmtPastEnd},
  };
  for (auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    AudioClip clip;
    std::string error;
    EXPECT_FALSE(clip.LoadWav(Bytes(file), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(clip.frames(), 0u);
  }
  // A data size larger than the file (a writer that never went back to fix it) keeps what is there.
  Wav streamed = ok;
  // So near the 32-bit limit that adding the chunk's offset in 32 bits would wrap round to a small
  // number. The 4 bytes really there make 2 frames.
  streamed.dataSizeOverride = 0xFFFFFFF0u;
  AudioClip clip;
  ASSERT_TRUE(clip.LoadWav(Bytes(streamed.Build())));
  EXPECT_EQ(clip.frames(), 2u);
}

class AudioSourceTest : public ::testing::Test {
 protected:
  AudioSourceTest() {
    // 8000 zero bytes are 4000 silent 16-bit samples, which last 0.5 s at 8000 Hz.
    Wav halfWav{1, 1, 8000, 16, std::vector<uint8_t>(8000)};  // 0.5 s
    content.Write("Sounds/half.wav", halfWav.Build());
    Wav tenthWav{1, 1, 8000, 16, std::vector<uint8_t>(1600)};  // 0.1 s
    content.Write("Sounds/tenth.wav", tenthWav.Build());
    content.Write("Mixers/Main.asset.json", R"({"type": "AudioMixer", "fields": {
      "groups": [{"name": "Master", "volumeParameter": "Master"},
                 {"name": "SFX", "parent": "Master", "volumeParameter": "SFX"},
                 {"name": "Music", "parent": "Master", "volumeParameter": "Music"}],
      "exposedParameters": [{"name": "Master", "value": 0}, {"name": "SFX", "value": 0}, {"name": "Music", "value": -6}]}})");
    AppConfig cfg;
    cfg.contentRoot = content.dir();
    app = std::make_unique<App>(cfg);
    half = app->resources().Load<AudioClip>("Sounds/half");
    tenth = app->resources().Load<AudioClip>("Sounds/tenth");
    auto& o = app->CreateObject("Speaker");
    o.transform().SetPosition({1, 2, 3});
    source = &o.AddComponent<AudioSource>();
  }
  HeadlessAudioBackend& rec() { return *app->Service<AudioSystem>().headless(); }

  // Declared before app because members are destroyed in reverse order: the App goes first, while
  // its content folder is still there.
  test::TempContent content;
  std::unique_ptr<App> app;
  std::shared_ptr<const AudioClip> half, tenth;
  AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, RecordsWhichClipOnWhichSourceAndWhen) {
  ASSERT_TRUE(half && tenth);
  app->RunFrames(3);
  source->volume = 0.5f;
  source->pitch = 2;
  source->spatialBlend = 1;
  source->minDistance = 2;
  source->maxDistance = 20;
  source->SetClip(half);
  source->Play();
  source->PlayOneShot(tenth, 0.5f);
  ASSERT_EQ(rec().plays().size(), 2u);
  const PlayRecord& main = rec().plays()[0];
  EXPECT_EQ(main.clip, "Sounds/half");
  EXPECT_EQ(main.source, "Speaker");
  EXPECT_FALSE(main.oneShot);
  // Frames are counted from 0, so after three of them the current index is 2 while the clock
  // stands at 3/60 s.
  EXPECT_EQ(main.frame, 2);
  EXPECT_NEAR(main.time, 3.0 / 60, 1e-6);
  EXPECT_FLOAT_EQ(main.params.gain, 0.5f);
  EXPECT_FLOAT_EQ(main.params.pitch, 2);
  EXPECT_FLOAT_EQ(main.params.spatialBlend, 1);
  EXPECT_FLOAT_EQ(main.params.minDistance, 2);
  EXPECT_FLOAT_EQ(main.params.maxDistance, 20);
  EXPECT_EQ(main.params.position, (Vector3{1, 2, 3}));
  const PlayRecord& shot = rec().plays()[1];
  EXPECT_TRUE(shot.oneShot);
  EXPECT_EQ(shot.clip, "Sounds/tenth");
  // The source's volume of 0.5 times the one-shot's own scale of 0.5.
  EXPECT_FLOAT_EQ(shot.params.gain, 0.25f);
  EXPECT_EQ(rec().PlaysOf("Sounds/tenth").size(), 1u);
}

TEST_F(AudioSourceTest, PlayingEndsAfterTheClipLengthInRealTimeEvenWhenPaused) {
  app->time().timeScale = 0;  // a paused game still finishes its sounds
  source->SetClip(half);
  source->pitch = 2;  // twice as fast: 0.25 s
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  // The clip would end exactly on frame 15, so the checks are made at 14 and 16, clear of
  // rounding.
  app->RunFrames(14);  // 0.233 s
  EXPECT_TRUE(source->isPlaying());
  app->RunFrames(2);  // 0.267 s
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(rec().stops().size(), 1u);  // the backend was told the voice ended
}

TEST_F(AudioSourceTest, LoopsUntilStoppedAndStopSilencesOneShotsToo) {
  source->SetClip(tenth);
  source->loop = true;
  source->Play();
  source->PlayOneShot(half);
  app->RunFrames(120);
  EXPECT_TRUE(source->isPlaying());
  // Two seconds are 20 passes of the 0.1 s clip, yet the loop counts as a single play; the other
  // record is the one-shot.
  EXPECT_EQ(rec().plays().size(), 2u);
  EXPECT_TRUE(rec().plays()[0].params.loop);
  EXPECT_FALSE(rec().plays()[1].params.loop);  // a one-shot never loops
  // The first one-shot lasted 0.5 s and is long over, so a new one is needed for Stop to have both
  // kinds of voice to silence.
  source->PlayOneShot(half);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(app->Service<AudioSystem>().voiceCount(), 0u);
  // Play again restarts the source's own clip rather than adding a second one.
  source->Play();
  source->Play();
  EXPECT_EQ(app->Service<AudioSystem>().voiceCount(), 1u);
}

TEST_F(AudioSourceTest, DisabledOrDestroyedSourcesFallSilentAndPlayNothing) {
  source->SetClip(half);
  source->loop = true;
  source->Play();
  source->gameObject().SetActive(false);
  EXPECT_FALSE(source->isPlaying());
  source->Play();
  source->PlayOneShot(tenth);
  // Still the one play from before: the two calls made while the object was inactive started
  // nothing.
  EXPECT_EQ(rec().plays().size(), 1u);
  source->gameObject().SetActive(true);
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  app->Destroy(source->gameObject());
  EXPECT_EQ(app->Service<AudioSystem>().voiceCount(), 0u);
  // Passes if the frame completes: the audio update must cope with a source that has just gone.
  app->RunFrames(1);
}

TEST_F(AudioSourceTest, LaterVolumeAndPositionChangesReachTheBackendOncePerFrame) {
  source->SetClip(half);
  source->Play();
  // The voice id is the key by which the backend looks up the current parameters of this one play.
  uint64_t voice = rec().plays()[0].voice;
  source->volume = 0;
  source->transform().SetPosition({5, 0, 0});
  app->RunFrames(1);
  const VoiceParams* now = rec().Current(voice);
  ASSERT_NE(now, nullptr);
  EXPECT_FLOAT_EQ(now->gain, 0);
  EXPECT_EQ(now->position, (Vector3{5, 0, 0}));
  // The listener's pose follows the object that hears, and a new one takes over when it goes.
  auto& ears = app->CreateObject("Ears");
  ears.transform().SetPosition({0, 0, 7});
  ears.AddComponent<AudioListener>();
  app->RunFrames(1);
  EXPECT_EQ(rec().listenerPosition(), (Vector3{0, 0, 7}));
  auto& other = app->CreateObject("OtherEars");
  other.transform().SetPosition({0, 3, 0});
  other.AddComponent<AudioListener>();
  app->Destroy(ears);
  app->RunFrames(1);
  EXPECT_EQ(rec().listenerPosition(), (Vector3{0, 3, 0}));
}

TEST_F(AudioSourceTest, MixerGroupsScaleTheGainThroughTheirParents) {
  // The mixer's levels are in decibels and add up along the parents, which multiplies the gains:
  // 10^(dB / 20), so -20 on Master and 0 on SFX give 0.1.
  AudioMixer* mixer = app->Service<AudioSystem>().LoadMixer("Mixers/Main");
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(app->Service<AudioSystem>().LoadMixer("Mixers/Main"), mixer);  // one state per device
  float db = 1;
  ASSERT_TRUE(mixer->GetFloat("Music", db));
  EXPECT_FLOAT_EQ(db, -6);
  EXPECT_FALSE(mixer->SetFloat("Voices", 0));
  EXPECT_FALSE(mixer->GetFloat("Voices", db));

  source->outputAudioMixerGroup = "SFX";
  ASSERT_TRUE(mixer->SetFloat("Master", -20));  // a tenth
  source->PlayOneShot(tenth);
  EXPECT_NEAR(rec().plays().back().params.gain, 0.1f, 1e-6);
  ASSERT_TRUE(mixer->SetFloat("SFX", -80));
  source->PlayOneShot(tenth);
  // Exactly zero, not merely quiet: by the formula -80 dB would still leave 0.0001, so that level
  // has to be treated as silence.
  EXPECT_EQ(rec().plays().back().params.gain, 0);
  ASSERT_TRUE(mixer->SetFloat("SFX", -500));  // clamped to the floor
  ASSERT_TRUE(mixer->GetFloat("SFX", db));
  EXPECT_EQ(db, AudioMixer::kMinDecibels);

  // A second device has its own mixer state.
  AppConfig cfg;
  cfg.contentRoot = content.dir();
  App other(cfg);
  AudioMixer* otherMixer = other.Service<AudioSystem>().LoadMixer("Mixers/Main");
  ASSERT_TRUE(otherMixer->GetFloat("SFX", db));
  // The asset's own starting value, although the first App has moved SFX to the floor.
  EXPECT_EQ(db, 0);
}

TEST_F(AudioSourceTest, MixerAssetsWithBrokenRoutingDoNotLoad) {
  const std::pair<const char*, const char*> cases[] = {
      {"unknown parent", R"([{"name": "A", "parent": "B"}], "exposedParameters": [])"},
      {"parent loop",
       R"([{"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}], "exposedParameters": [])"},
      {"unexposed parameter", R"([{"name": "A", "volumeParameter": "X"}], "exposedParameters": [])"},
      {"twice", R"([{"name": "A"}, {"name": "A"}], "exposedParameters": [])"},
  };
  int i = 0;
  for (auto& [name, groups] : cases) {
    SCOPED_TRACE(name);
    // A path of its own for each case, so that no result can come from an earlier load.
    std::string path = "Mixers/Bad" + std::to_string(i++);
    content.Write(path + ".asset.json",
                  std::string(R"({"type": "AudioMixer", "fields": {"groups": )") + groups + "}}");
    EXPECT_EQ(app->Service<AudioSystem>().LoadMixer(path), nullptr);
  }
  // One error for each of the four cases.
  EXPECT_EQ(app->log().Count("group", LogLevel::Error), 4);
}

}  // namespace
}  // namespace sv
