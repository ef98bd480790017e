// OpenAL Soft's loopback device renders what the speakers would play, so these cases hear the game's
// sources without a sound card: where a source is, how loud and how fast it plays.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "client/OpenALBackend.h"
#include "engine/App.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"

namespace sv::client {
namespace {

// Clips and device share this rate, so a frame count turns into time the same way for both: kRate
// / 4 frames are 0.25 s.
constexpr int kRate = 44100;

// Makes a mono clip, since OpenAL places mono buffers in space. The peak of 12000 stays well
// inside the 16-bit range, and 0.05 s gives 2205 samples.
std::shared_ptr<AudioClip> Tone(float hz, double seconds) {
  auto clip = std::make_shared<AudioClip>();
  std::vector<int16_t> s(static_cast<size_t>(kRate * seconds));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  clip->SetData(1, kRate, std::move(s));
  return clip;
}

struct Levels {
  double left = 0, right = 0;
  int leftCrossings = 0;
};

// Samples alternate left and right, so frame i is at 2 * i and 2 * i + 1. The levels are mean
// absolute values, and the buffer must hold at least one frame for the division. A tone crosses
// zero twice a cycle: 440 Hz over 0.25 s is 110 cycles, or about 220 crossings.
Levels Measure(const std::vector<int16_t>& stereo) {
  Levels l;
  size_t frames = stereo.size() / 2;
  for (size_t i = 0; i < frames; ++i) {
    l.left += std::abs(stereo[2 * i]);
    l.right += std::abs(stereo[2 * i + 1]);
    if (i > 0 && (stereo[2 * i - 2] < 0) != (stereo[2 * i] < 0)) ++l.leftCrossings;
  }
  l.left /= static_cast<double>(frames);
  l.right /= static_cast<double>(frames);
  return l;
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto backend = OpenALBackend::OpenLoopback(kRate, error);
    ASSERT_TRUE(backend) << error;
    // Taken before the move below, which hands ownership to the audio system; the plain pointer
    // must not outlive app.
    device = backend.get();
    app.Service<AudioSystem>().SetBackend(std::move(backend));
    GameObject& listener = app.CreateObject("Listener");
    listener.AddComponent<AudioListener>();
    GameObject& src = app.CreateObject("Source");
    source = &src.AddComponent<AudioSource>();
    source->SetClip(Tone(440, 1.0));
  }

  // Renders the first quarter second of the tone and leaves the source playing, so callers stop it
  // before the next measurement.
  Levels PlayAndListen() {
    source->Play();
    app.Step();  // the listener's pose reaches the device in the frame
    return Measure(device->RenderSamples(kRate / 4));
  }

  App app;
  OpenALBackend* device = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(AudioTest, ASourceOneMetreToTheLeftIsLouderOnTheLeft) {
  struct Case {
    const char* name;
    Vector3 position;
    float spatialBlend;
    int louder;  // -1 left, 1 right, 0 even
  };
  const Case cases[] = {
      {"left", {-1, 0, 0}, 1, -1},
      {"right", {1, 0, 0}, 1, 1},
      {"ahead", {0, 0, 2}, 1, 0},
      {"flat, though placed left", {-1, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source->transform().SetPosition(c.position);
    source->spatialBlend = c.spatialBlend;
    Levels l = PlayAndListen();
    source->Stop();
    // Guards the ratios below, which would mean nothing on silence.
    ASSERT_GT(l.left + l.right, 500) << "the tone was not heard at all";
    if (c.louder < 0) {
      EXPECT_GT(l.left, 1.5 * l.right);
    } else if (c.louder > 0) {
      EXPECT_GT(l.right, 1.5 * l.left);
    } else {
      EXPECT_NEAR(l.left / l.right, 1.0, 0.1);
    }
  }
}

TEST_F(AudioTest, TheListenerTurningSwapsTheSides) {
  source->transform().SetPosition({-1, 0, 0});
  source->spatialBlend = 1;
  app.FindObject("Listener")->transform().SetEulerAngles({0, 180, 0});
  Levels l = PlayAndListen();
  EXPECT_GT(l.right, 1.5 * l.left) << "facing back, a source on the world's left is on the listener's right";
}

TEST_F(AudioTest, DistanceVolumeAndPitchShapeWhatIsHeard) {
  source->spatialBlend = 1;
  source->minDistance = 1;
  source->maxDistance = 50;
  source->transform().SetPosition({0, 0, 1});
  Levels close = PlayAndListen();
  source->Stop();
  source->transform().SetPosition({0, 0, 8});
  Levels far = PlayAndListen();
  source->Stop();
  // The near source sits exactly at minDistance and the far one at eight times that, still within
  // maxDistance.
  EXPECT_GT(close.left, 4 * far.left) << "eight times as far is much quieter";

  // Back to the distance of the first measurement, so that volume alone differs from it.
  source->transform().SetPosition({0, 0, 1});
  source->volume = 0.25f;
  Levels quiet = PlayAndListen();
  source->Stop();
  EXPECT_NEAR(quiet.left / close.left, 0.25, 0.05);

  source->volume = 1;
  source->pitch = 2;
  Levels high = PlayAndListen();
  source->Stop();
  // Pitch 2 plays the 440 Hz tone at 880 Hz, so the same quarter second holds about 440 crossings
  // instead of 220.
  EXPECT_NEAR(static_cast<double>(high.leftCrossings) / close.leftCrossings, 2.0, 0.15);
}

TEST_F(AudioTest, ALoopingClipKeepsSoundingPastItsEndAndAPlainOneFallsSilent) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    // 0.05 s of 440 Hz is 22 whole cycles, so the loop joins without a jump.
    source->SetClip(Tone(440, 0.05));
    source->loop = loop;
    source->Play();
    app.Step();
    // These first 100 ms are thrown away; the next render covers 100 to 200 ms, when the plain
    // clip has been over for at least 50 ms.
    device->RenderSamples(kRate / 10);  // past the clip's 50 ms
    Levels later = Measure(device->RenderSamples(kRate / 10));
    source->Stop();
    if (loop) {
      EXPECT_GT(later.left, 500);
    } else {
      EXPECT_LT(later.left, 5);
    }
  }
}

TEST_F(AudioTest, EveryPlayIsStillRecordedAndEndedVoicesFreeTheirSources) {
  source->SetClip(Tone(440, 0.05));
  source->Play();
  app.Step();
  ASSERT_NE(app.Service<AudioSystem>().headless(), nullptr);
  EXPECT_EQ(app.Service<AudioSystem>().headless()->plays().size(), 1u);
  EXPECT_EQ(device->liveSources(), 1u);
  // Stepping the App for longer than the 50 ms clip is enough to release the voice, with no call
  // to Stop.
  app.RunFor(0.2);
  EXPECT_EQ(device->liveSources(), 0u);
}

}  // namespace
}  // namespace sv::client
