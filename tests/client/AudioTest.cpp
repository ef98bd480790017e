// OpenAL Soft's loopback device renders what the speakers would play, so these cases hear the game's
// sources without a sound card: where a source is, how loud and how fast it plays.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "client/OpenALBackend.h"
#include "engine/App.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "game/Registration.h"
#include "game/audio/SoundBed.h"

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

// The house as the game ships it, heard through the sound bed's own view of it.
class SoundBedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::RegisterGame(app);
    std::string error;
    auto backend = OpenALBackend::OpenLoopback(kRate, error);
    ASSERT_TRUE(backend) << error;
    device = backend.get();
    app.Service<AudioSystem>().SetBackend(std::move(backend));
    ASSERT_TRUE(app.LoadScene("ShadowVORN"));
    app.Step();
    bed = &InstallSoundBed(app);
    ear = &app.CreateObject("Ear");
    ear->AddComponent<AudioListener>();
  }

  // A point a person stands in, in the room of that name.
  Vector3 In(const char* room) {
    GameObject* object = app.FindObject(room);
    EXPECT_NE(object, nullptr) << room;
    return object ? object->transform().position() + Vector3{0, 1.6f, 0} : Vector3{};
  }

  App app;
  OpenALBackend* device = nullptr;
  game::SoundBed* bed = nullptr;
  GameObject* ear = nullptr;
};

// Mean square of the signal, and of its first difference: their ratio grows with the share of high
// frequencies (a difference is a rising filter of about 6 dB per octave).
struct Energy {
  double all = 0, rising = 0;
  double brightness() const { return all > 0 ? rising / all : 0; }
};
Energy EnergyOf(const std::vector<int16_t>& stereo) {
  Energy e;
  for (size_t i = 2; i < stereo.size(); i += 2) {
    double x = stereo[i], d = stereo[i] - stereo[i - 2];
    e.all += x * x;
    e.rising += d * d;
  }
  return e;
}

TEST_F(SoundBedTest, AClapRingsLongerInTheHallThanInTheBathroomAndNotAtAllOutside) {
  // Only the clap is heard: the bed's own loops would fill the tail being measured.
  bed->SetEnabled(false);
  GameObject& clapper = app.CreateObject("Clapper");
  auto& source = clapper.AddComponent<AudioSource>();
  source.spatialBlend = 1;
  source.SetClip(Tone(700, 0.05));
  struct Case {
    const char* name;
    Vector3 at;
    bool inside;
  };
  const Case cases[] = {
      {"hall", In("Hall"), true},
      {"bathroom", In("Bathroom"), true},
      {"the yard", In("Hall") + Vector3{0, 0, -12}, false},
  };
  std::map<std::string, double> tails;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::Place place = bed->placeAt(c.at);
    ASSERT_EQ(place.inside, c.inside);
    device->SetReverb(game::SoundBed::ReverbOf(place));
    ear->transform().SetPosition(c.at);
    clapper.transform().SetPosition(c.at + Vector3{0, 0, 1});
    source.Play();
    app.Step();
    double direct = Measure(device->RenderSamples(kRate / 20)).left;
    // From a tenth of a second after the clap to half a second: only the room is left.
    device->RenderSamples(kRate / 10);
    tails[c.name] = Measure(device->RenderSamples(kRate * 4 / 10)).left;
    ASSERT_GT(direct, 500) << "the clap was not heard";
    source.Stop();
    device->RenderSamples(kRate * 3);  // the last room's ring dies away
  }
  EXPECT_GT(tails["hall"], 1.5 * tails["bathroom"]);
  EXPECT_GT(tails["bathroom"], 5.0);
  EXPECT_LT(tails["the yard"], 1.0) << "open air does not ring";
}

TEST_F(SoundBedTest, AWalkOnTheBathroomTilesIsBrighterThanOnTheBedroomCarpet) {
  app.Step();
  // The steps alone: the room's tone under them is the same in both rooms and would blur the measure.
  for (AudioSource* s : bed->gameObject().GetComponentsInChildren<AudioSource>())
    if (s->gameObject().name() == "Bed") s->mute = true;
  std::map<std::string, Energy> walks;
  for (const char* room : {"Bathroom", "Bedroom"}) {
    SCOPED_TRACE(room);
    Vector3 feet = In(room) - Vector3{0, 1.5f, 1};
    ear->transform().SetPosition(feet + Vector3{0, 1.5f, 0});
    bed->walkers = [&] { return std::vector<game::SoundBed::Walker>{{7, feet}}; };
    Energy walk;
    for (int frame = 0; frame < 60; ++frame) {
      feet.z += 0.04f;  // a walk's pace: 2.4 metres a second
      app.Step();
      Energy e = EnergyOf(device->RenderSamples(kRate / 60));
      walk.all += e.all;
      walk.rising += e.rising;
    }
    walks[room] = walk;
    EXPECT_GT(walk.all, 0) << "no steps were heard";
  }
  EXPECT_GT(walks["Bathroom"].brightness(), 4 * walks["Bedroom"].brightness());
}

}  // namespace
}  // namespace sv::client
