// When a player is talking, in the shipped house: push-to-talk by the HUD's talk button (a finger held on
// it), or voice activity (speaking above the room's noise, with a half-second hang-over); while talking,
// the voice goes out to the team.
#include <gtest/gtest.h>

#include <cmath>

#include "../tools/ToolMission.h"
#include "engine/ui/UI.h"
#include "game/voice/ProximityVoice.h"
#include "game/voice/TalkButton.h"
#include "game/voice/VoiceInput.h"

namespace sv::game::test {
namespace {

// A microphone that never runs out: quiet room noise, or a loud tone while `loud`.
class RoomMicrophone : public Microphone {
 public:
  bool loud = false;
  void Read(double seconds, std::vector<int16_t>& out) override {
    owed_ += seconds * kSampleRate;
    for (; owed_ >= 1; owed_ -= 1, ++n_)
      out.push_back(static_cast<int16_t>(loud ? 6000 * std::sin(n_ * 0.12) : ((n_ * 7919) % 61) - 30));
  }

 private:
  double owed_ = 0;
  long n_ = 0;
};

struct Talking : ::testing::Test {
  ToolMission t{KindWith({}), 2};
  RoomMicrophone* mic = nullptr;
  VoiceInput& voice() { return t.app(1).Service<VoiceInput>(); }
  void SetUp() override {
    auto m = std::make_unique<RoomMicrophone>();
    mic = m.get();
    voice().SetMicrophone(std::move(m));
  }
};

TEST_F(Talking, TheTalkButtonHoldsPushToTalkAndTheVoiceGoesOut) {
  ASSERT_EQ(voice().talkMode(), TalkMode::PushToTalk);
  TalkButton* button = t.app(1).FindObjectOfType<TalkButton>();
  ASSERT_NE(button, nullptr) << "the HUD has no talk button";
  mic->loud = true;
  t.m.RunFor(0.5);
  EXPECT_FALSE(voice().talking()) << "push-to-talk: a loud room says nothing";
  uint64_t sent = t.app(1).Service<ProximityVoice>().sent();
  Rect r = button->GetComponent<RectTransform>()->ScreenRect();
  Vector2 middle{r.x + r.width / 2, r.y + r.height / 2};
  t.app(1).input().TouchDown(5, middle);
  t.m.RunFor(0.5);
  EXPECT_TRUE(voice().talking());
  uint64_t frames = t.app(1).Service<ProximityVoice>().sent() - sent;
  EXPECT_NEAR(static_cast<double>(frames), 25, 3) << "50 frames a second while talking";
  t.app(1).input().TouchUp(5);
  t.m.RunFor(0.1);
  EXPECT_FALSE(voice().talking());
}

TEST_F(Talking, VoiceActivityStartsOnSpeechAndEndsAfterAPause) {
  voice().SetTalkMode(TalkMode::VoiceActivity);
  t.m.RunFor(1);
  EXPECT_FALSE(voice().talking()) << "room noise is not speech";
  mic->loud = true;
  t.m.RunFor(0.2);
  EXPECT_TRUE(voice().talking());
  mic->loud = false;
  t.m.RunFor(0.3);
  EXPECT_TRUE(voice().talking()) << "a pause between words does not cut the voice";
  t.m.RunFor(0.5);
  EXPECT_FALSE(voice().talking());
}

}  // namespace
}  // namespace sv::game::test
