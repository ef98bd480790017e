// What a member does with voice frames from the network, over a two-member team in the shipped house:
// a good frame plays on the speaker's avatar as a positioned sound; damaged, repeated, too fast and dead
// players' frames are dropped and counted, and nothing is held without bound.
#include "game/voice/ProximityVoice.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>

#include "../tools/ToolMission.h"
#include "engine/audio/AudioSystem.h"
#include "game/ghost/GhostSync.h"

namespace sv::game::test {
namespace {

// One 20 ms frame of a 300 Hz tone, as a speaker's device would encode it.
std::vector<uint8_t> ToneFrame(OpusEncoder* enc, int index) {
  std::vector<int16_t> pcm(ProximityVoice::kFrameSamples);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 300 * (index * 320.0 + i) / 16000));
  std::vector<uint8_t> out(400);
  int n = opus_encode(enc, pcm.data(), ProximityVoice::kFrameSamples, out.data(), 400);
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

struct VoiceFrames : ::testing::Test {
  ToolMission t{KindWith({}), 2};
  OpusEncoder* enc = nullptr;
  void SetUp() override {
    int error = 0;
    enc = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &error);
    ASSERT_TRUE(enc);
  }
  void TearDown() override { opus_encoder_destroy(enc); }
  ProximityVoice& ear() { return t.app(1).Service<ProximityVoice>(); }
  int32_t speaker() { return t.app(0).Service<net::NetworkClient>().LocalActorNumber(); }
};

TEST_F(VoiceFrames, GoodFramesPlayOnTheAvatarAndBadOnesAreCountedNotPlayed) {
  // A packet of several frames that does not say how many, and a well-formed 60 ms frame.
  const std::vector<uint8_t> garbage{0xFF};
  const std::vector<uint8_t> longFrame{0x18, 0x00, 0x00};
  struct Case {
    const char* name;
    std::function<void(ProximityVoice&)> send;
    VoiceDrop drop;
  };
  uint16_t seq = 1000;
  std::vector<Case> cases = {
      {"undecodable", [&](ProximityVoice& v) { v.Receive(speaker(), seq++, garbage); },
       VoiceDrop::Undecodable},
      {"not 20 ms", [&](ProximityVoice& v) { v.Receive(speaker(), seq++, longFrame); },
       VoiceDrop::Undecodable},
      {"oversized",
       [&](ProximityVoice& v) {
         v.Receive(speaker(), seq++, std::vector<uint8_t>(net::kMaxVoiceBytes + 1, 1));
       },
       VoiceDrop::Oversized},
      {"repeated",
       [&](ProximityVoice& v) {
         v.Receive(speaker(), seq, ToneFrame(enc, 0));
         v.Receive(speaker(), seq++, ToneFrame(enc, 1));
       },
       VoiceDrop::Late},
      {"from nobody", [&](ProximityVoice& v) { v.Receive(999, 1, ToneFrame(enc, 0)); }, VoiceDrop::NoSpeaker},
  };
  for (auto& c : cases) {
    uint64_t before = ear().dropped(c.drop);
    c.send(ear());
    EXPECT_EQ(ear().dropped(c.drop), before + 1) << c.name;
    t.m.RunFor(0.2);  // out of the burst's way
  }

  // Forty frames at once: the burst plays, the rest is too fast, and the player holds at most 0.3 s.
  t.m.RunFor(1);
  uint64_t playedBefore = ear().played();
  for (int i = 0; i < 40; ++i) ear().Receive(speaker(), seq++, ToneFrame(enc, i));
  uint64_t played = ear().played() - playedBefore;
  EXPECT_LE(played, static_cast<uint64_t>(ProximityVoice::kFrameBurst));
  EXPECT_GE(ear().dropped(VoiceDrop::TooFast) + ear().dropped(VoiceDrop::Overflow), 40 - played);

  // What played came from the speaker's avatar's head, positioned.
  t.m.RunFor(0.3);
  auto& audio = *t.app(1).Service<AudioSystem>().headless();
  int voices = 0;
  for (auto& p : audio.plays())
    if (p.source == "Voice") {
      ++voices;
      EXPECT_EQ(p.params.spatialBlend, 1.0f);
      EXPECT_LT(Vector3::Distance(p.params.position, t.player(1, 0).transform().position()), 2.5f);
    }
  EXPECT_GT(voices, 0) << "no voice was played on the avatar";
}

TEST_F(VoiceFrames, ADeadSpeakerIsHeardOnlyOnceTheListenerIsDeadToo) {
  t.m.sync(0).Kill(&t.player(0, 0));
  ASSERT_TRUE(t.m.StepUntil([&] { return t.player(1, 0).isDead; }, 300));
  uint64_t played = ear().played();
  ear().Receive(speaker(), 1, ToneFrame(enc, 0));
  EXPECT_EQ(ear().played(), played);
  EXPECT_EQ(ear().dropped(VoiceDrop::NotForTheLiving), 1u);
  t.m.sync(0).Kill(&t.player(0, 1));
  ASSERT_TRUE(t.m.StepUntil([&] { return t.player(1, 1).isDead; }, 300));
  ear().Receive(speaker(), 2, ToneFrame(enc, 1));
  EXPECT_EQ(ear().played(), played + 1) << "the dead hear the dead";
}

}  // namespace
}  // namespace sv::game::test
