// The two tools the ghost answers through: the radio's replies and the note's signs, in the shipped house.
#include <gtest/gtest.h>

#include "ToolMission.h"
#include "game/ghost/Ghost.h"

namespace sv::game::test {
namespace {

const Vector3 kGhostSpot{17, 0, 12};
const Vector3 kSpeaker{18.5f, 0, 10.5f};
const Vector3 kInStudy{16, 0.1f, 11};

class AnswerTools : public ::testing::TestWithParam<int> {
 protected:
  // The ghost holds still in the study; the last member stands there to speak.
  void Enter(ToolMission& t) {
    t.PlaceGhost(kGhostSpot);
    t.MovePlayer(t.size() - 1, kSpeaker);
  }
};

// Member `who`, radio in hand, presses its use button; waits until every member's radio has switched.
void SwitchRadio(ToolMission& t, int who) {
  bool on = !t.tool(who, kRadio).isUsed;
  t.hand(who, who).UseTool();
  ASSERT_TRUE(t.m.StepUntil(
      [&] {
        for (int i = 0; i < t.size(); ++i)
          if (t.tool(i, kRadio).isUsed != on) return false;
        return true;
      },
      60))
      << "the switch did not reach everyone";
}

TEST_P(AnswerTools, GiveMeASignGetsTheSameReplyOnEveryRadioAndAreYouAngryNone) {
  ToolMission t(KindWith({EvidenceType::Radio, EvidenceType::Sign}), GetParam());
  const int speaker = t.size() - 1;
  Enter(t);
  t.Place(kRadio, kInStudy);
  t.Place(kNote, kInStudy + Vector3{0.5f, 0, 0});
  EXPECT_FALSE(t.tool<Radio>(0, kRadio).TryReply()) << "a radio that is off gets no reply";
  // The speaker switches the radio on in its hand and sets it down in the ghost's room.
  t.Hold(speaker, kRadio);
  SwitchRadio(t, speaker);
  t.Drop(speaker);
  t.m.RunFor(1);  // the drop tosses it
  t.Place(kRadio, kInStudy);
  for (int i = 0; i < t.size(); ++i) EXPECT_TRUE(t.tool<Radio>(i, kRadio).panel->activeSelf());

  for (int k = 0; k < 10; ++k) {
    t.Say(speaker, Phrase::AreYouAngry);
    t.m.RunFor(0.3);
  }
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t.Received(i, "SyncGhostReply"), 0) << "member " << i;
    EXPECT_EQ(t.Received(i, "SyncSetSign"), 0) << "member " << i;
  }

  t.Say(speaker, Phrase::GiveMeASign);
  t.m.RunFor(0.5);
  const Radio& master = t.tool<Radio>(0, kRadio);
  ASSERT_EQ(master.repliesPlayed(), 1);
  std::string clip = "GameSounds/GhostReplies/Reply_0" + std::to_string(master.lastReplyID() + 1);
  for (int i = 0; i < t.size(); ++i) {
    const Radio& r = t.tool<Radio>(i, kRadio);
    EXPECT_EQ(r.repliesPlayed(), 1) << "member " << i;
    EXPECT_EQ(r.lastReplyID(), master.lastReplyID()) << "member " << i;
    EXPECT_FALSE(r.canGetReply);
    EXPECT_EQ(t.Plays(i, clip).size(), 1u) << "member " << i << " did not hear " << clip;
  }
}

TEST_P(AnswerTools, SwitchingOffStopsAReplyAndItsCoolDownStillHolds) {
  ToolMission t(KindWith({EvidenceType::Radio}), GetParam());
  Radio& master = t.tool<Radio>(0, kRadio);
  const int holder = t.size() - 1;
  t.Hold(holder, kRadio);
  SwitchRadio(t, holder);
  ASSERT_TRUE(master.TryReply());
  t.m.Step(2);
  for (int i = 0; i < t.size(); ++i) ASSERT_EQ(t.tool<Radio>(i, kRadio).repliesPlayed(), 1) << "member " << i;
  SwitchRadio(t, holder);  // off, mid-reply
  for (int i = 0; i < t.size(); ++i) {
    Radio& r = t.tool<Radio>(i, kRadio);
    EXPECT_FALSE(t.app(i).Service<AudioSystem>().AnyPlaying(*r.audioSource)) << "member " << i;
    EXPECT_FALSE(r.canGetReply) << "the cool-down runs on";
  }
  SwitchRadio(t, holder);  // on again at once: the next reply is ignored while the cool-down runs
  ASSERT_TRUE(master.TryReply());
  t.m.Step(2);
  for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t.tool<Radio>(i, kRadio).repliesPlayed(), 1) << "member " << i;
  // Replies are at most a few seconds long and cool down at most 6: by 20 s every radio is ready.
  ASSERT_TRUE(t.m.StepUntil(
      [&] {
        for (int i = 0; i < t.size(); ++i)
          if (!t.tool<Radio>(i, kRadio).canGetReply) return false;
        return true;
      },
      60 * 20));
  ASSERT_TRUE(master.TryReply());
  t.m.Step(2);
  for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t.tool<Radio>(i, kRadio).repliesPlayed(), 2) << "member " << i;
}

TEST_P(AnswerTools, TheNoteClosesInAHandOpensOnTheFloorAndTakesOneSignASecondAfterTheDecision) {
  ToolMission t(KindWith({EvidenceType::Sign}), GetParam());
  const int speaker = t.size() - 1;
  auto allOpen = [&](bool open) {
    for (int i = 0; i < t.size(); ++i) {
      Note& n = t.tool<Note>(i, kNote);
      if (n.isOpen() != open || n.bookClose->activeSelf() == open) return false;
    }
    return true;
  };
  EXPECT_TRUE(allOpen(false)) << "made closed; it opens when it first moves";
  t.Hold(speaker, kNote);
  t.m.Step(2);
  EXPECT_TRUE(allOpen(false));
  Enter(t);
  // Held, it takes no sign.
  t.Say(speaker, Phrase::GiveMeASign);
  t.m.RunFor(1.5);
  for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t.Received(i, "SyncSetSign"), 0);
  t.Drop(speaker);
  t.m.Step(2);
  EXPECT_TRUE(allOpen(true)) << "dropped, it opens for everyone";
  // The drop tosses it; lay it in the ghost's room.
  t.m.RunFor(1);
  t.Place(kNote, kInStudy);
  t.m.RunFor(1);
  EXPECT_TRUE(allOpen(true));
  for (int i = 0; i < t.size(); ++i) EXPECT_FALSE(t.tool<Note>(i, kNote).hasSign());

  t.Say(speaker, Phrase::GiveMeASign);
  ASSERT_TRUE(t.m.StepUntil([&] { return t.Received(0, "SyncSetSign") == 1; }, 60));
  t.m.RunFor(0.9);
  for (int i = 0; i < t.size(); ++i) EXPECT_FALSE(t.tool<Note>(i, kNote).hasSign()) << "early on " << i;
  t.m.RunFor(0.2);
  int32_t sign = t.tool<Note>(0, kNote).shownSign();
  ASSERT_GE(sign, 0);
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t.tool<Note>(i, kNote).shownSign(), sign) << "member " << i;
    auto writing = t.Plays(i, "GameSounds/Writing");
    ASSERT_EQ(writing.size(), 1u) << "member " << i;
    EXPECT_FLOAT_EQ(t.tool(i, kNote).audioSource->volume, Note::kVolume);
  }
  // Never a second sign.
  t.Say(speaker, Phrase::GiveMeASign);
  t.m.RunFor(1.5);
  for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t.Received(i, "SyncSetSign"), 1) << "member " << i;
  EXPECT_FALSE(t.tool<Note>(0, kNote).TrySetSign());
}

INSTANTIATE_TEST_SUITE_P(Teams, AnswerTools, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Members"; });

// Bad indices from the wire are logged and change nothing.
TEST(AnswerToolsInput, AReplyOrSignOutsideItsListIsLoggedAndIgnored) {
  ToolMission t(KindWith({EvidenceType::Radio, EvidenceType::Sign}), 2);
  Radio& radio = t.tool<Radio>(1, kRadio);
  t.Hold(1, kRadio);
  SwitchRadio(t, 1);
  for (int32_t bad : {-1, 5, 1 << 30}) radio.SyncGhostReply(bad, 3);
  EXPECT_EQ(radio.repliesPlayed(), 0);
  EXPECT_TRUE(radio.canGetReply);
  EXPECT_EQ(t.Count(1, "is not among this member's 5 reply clips"), 3);
  Note& note = t.tool<Note>(1, kNote);
  for (int32_t bad : {-1, 3, 1 << 30}) note.SyncSetSign(bad);
  t.m.RunFor(1.5);
  EXPECT_FALSE(note.hasSign());
  EXPECT_EQ(t.Count(1, "is not among this note's 3"), 3);
  // And a member that is not the master client cannot make them up.
  EXPECT_FALSE(radio.TryReply());
  EXPECT_FALSE(note.TrySetSign());
}

}  // namespace
}  // namespace sv::game::test
