// A phrase said aloud in the shipped house travels exactly as a tapped one: a two-member team, the
// second member speaks a WAV made by espeak-ng into its microphone, and the ghost answers in the note.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../tools/ToolMission.h"
#include "SpeechSamples.h"
#include "game/player/PhraseContainer.h"
#include "game/voice/VoiceInput.h"

namespace sv::game::test {
namespace {

const Vector3 kGhostSpot{17, 0, 12};
const Vector3 kSpeaker{18.5f, 0, 10.5f};
const Vector3 kInStudy{16, 0.1f, 11};

// Steps the team until `done`, giving the recogniser's thread the wall-clock time it needs: while an
// utterance is being decoded the game waits rather than running ahead.
bool StepUntilHeard(ToolMission& t, VoiceInput& voice, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int frames = 0; frames < 60 * 60 && std::chrono::steady_clock::now() < deadline;) {
    if (done()) return true;
    if (voice.pendingUtterances() > 0) {
      std::this_thread::yield();
      continue;
    }
    t.m.Step();
    ++frames;
  }
  return done();
}

struct Spoken : ::testing::Test {
  ToolMission t{KindWith({EvidenceType::Sign}), 2};
  const int speaker = 1;
  VoiceInput& voice() { return t.app(speaker).Service<VoiceInput>(); }
  PhraseContainer& panel() { return *t.player(speaker, speaker).phraseContainer; }

  void SetUp() override {
    t.PlaceGhost(kGhostSpot);
    t.MovePlayer(speaker, kSpeaker);
    t.Place(kNote, kInStudy);
  }
  void Say(const std::string& text, const std::string& name) {
    // A microphone always hears some noise of the room.
    auto wav = MakeSpeechWav({text, "en-us", 150, 0.01}, name);
    ASSERT_FALSE(wav.empty());
    ASSERT_TRUE(voice().SayFile(wav.string()));
    ASSERT_TRUE(voice().phrasesAvailable()) << voice().note();
  }
};

TEST_F(Spoken, GiveMeASignInTheGhostsRoomWritesInTheNoteOnEveryMember) {
  Say("give me a sign", "spoken-sign");
  ASSERT_TRUE(StepUntilHeard(t, voice(), [&] {
    return t.Received(0, "SyncSetSign") && t.Received(1, "SyncSetSign");
  })) << "the spoken phrase did not reach the ghost";
  // The way a press goes: said to all, once to the master's ghost, and every phrase button blocked.
  EXPECT_EQ(t.Received(0, "OnSyncSaidPhrase"), 1);
  EXPECT_EQ(t.Received(0, "SaidPhraseToMasterGhost"), 1);
  EXPECT_EQ(t.Count(speaker, "Voice: heard \"give me a sign\""), 1);
  for (auto& b : panel().phraseButtons) EXPECT_FALSE(b->button->interactable) << "not blocked";
  // The writing appears on every member's note.
  EXPECT_TRUE(t.m.StepUntil(
      [&] { return t.tool<Note>(0, kNote).shownSign() >= 0 && t.tool<Note>(1, kNote).shownSign() >= 0; },
      600));
}

TEST_F(Spoken, APhraseSaidWhileTheButtonsAreBlockedIsNotSaid) {
  Say("give me a sign", "spoken-blocked");
  // The player taps a phrase as the spoken one ends, so that its answer comes inside the block.
  ASSERT_TRUE(StepUntilHeard(t, voice(), [&] { return voice().talking(); }));
  ASSERT_TRUE(StepUntilHeard(t, voice(), [&] { return !voice().talking(); }));
  ASSERT_TRUE(panel().ButtonFor(Phrase::AreYouAngry)->button->Press());
  ASSERT_TRUE(StepUntilHeard(t, voice(), [&] { return t.Count(speaker, "Voice: heard") > 0; }));
  t.m.RunFor(0.2);
  EXPECT_EQ(t.Count(speaker, "the phrase panel is blocked"), 1);
  EXPECT_EQ(t.Received(0, "SaidPhraseToMasterGhost"), 1) << "only the tapped phrase reaches the ghost";
  EXPECT_EQ(t.Received(0, "SyncSetSign"), 0);
}

TEST_F(Spoken, AnotherSentenceSaysNothing) {
  Say("open the door", "spoken-other");
  ASSERT_TRUE(StepUntilHeard(t, voice(), [&] { return t.Count(speaker, "Voice: heard") > 0; }));
  t.m.RunFor(0.5);
  EXPECT_EQ(t.Received(0, "OnSyncSaidPhrase"), 0);
  EXPECT_EQ(t.Received(0, "SaidPhraseToMasterGhost"), 0);
}

TEST(VoiceInputOff, NoModelOrNoMicrophoneTurnsPhrasesOffWithOneLine) {
  App app;
  VoiceInput& voice = app.Service<VoiceInput>();
  voice.recognizerOptions.modelDir = "/nonexistent/model";
  auto wav = MakeSpeechWav({"give me a sign", "en-us", 160, 0}, "off");
  ASSERT_TRUE(voice.SayFile(wav.string()));
  EXPECT_FALSE(voice.phrasesAvailable());
  EXPECT_TRUE(voice.voiceAvailable()) << "the voice itself still goes out";
  EXPECT_NE(voice.note().find("/nonexistent/model"), std::string::npos) << voice.note();
  ASSERT_TRUE(voice.SayFile(wav.string()));
  app.RunFor(3);
  EXPECT_EQ(app.log().Count("Phrases said aloud are off"), 1);

  App bare;
  VoiceInput& none = bare.Service<VoiceInput>();
  none.SetMicrophone(nullptr, "no capture device");
  EXPECT_FALSE(none.phrasesAvailable());
  EXPECT_FALSE(none.voiceAvailable());
  EXPECT_NE(none.note().find("no capture device"), std::string::npos);
  EXPECT_FALSE(none.SayFile("/nonexistent.wav"));
  EXPECT_EQ(bare.log().Count("cannot read /nonexistent.wav"), 1);
}

}  // namespace
}  // namespace sv::game::test
