// The thermometer, the UV lamp, the incense and the sedative in the shipped house.
#include <gtest/gtest.h>

#include <regex>

#include "ToolMission.h"
#include "game/ghost/Ghost.h"

namespace sv::game::test {
namespace {

// The parameter is the team size. The last member holds the tool, so alone it is the master client
// itself and in larger teams another member.
class SimpleTools : public ::testing::TestWithParam<int> {};

TEST_P(SimpleTools, ThermometerReadingsComeOnceASecondFromTheMasterAndReadAlikeEverywhere) {
  ToolMission t(KindWith({EvidenceType::TempBelowZero}), GetParam());
  // Member 0's copy serves as the reference; the others have to show exactly its reading and text.
  Termometr& master = t.tool<Termometr>(0, kTermometr);
  EXPECT_FALSE(master.isUsed);
  EXPECT_FALSE(master.panel->activeSelf());
  const Vector3 at{15, 1, 12};
  t.Place(kTermometr, at);
  t.PlaceGhost({19, 1, 12});  // exactly checkRadius (4) away
  // The ghost is 19 - 15 = 4 away, so the clue range must include the radius itself. A different
  // default radius would make the setup meaningless, hence the assertion.
  ASSERT_EQ(master.checkRadius, 4);
  int before = t.Received(0, "SyncSetTempValue");
  const std::regex oneDecimal(R"(-?\d+\.\d)");
  for (int second = 0; second < 4; ++second) {
    t.m.RunFor(1);
    for (int i = 0; i < t.size(); ++i) {
      Termometr& th = t.tool<Termometr>(i, kTermometr);
      // Compares addresses, which shows which of the two ranges was picked even if their numbers
      // happened to agree.
      EXPECT_EQ(&th.CurrentRange(), &th.clueTemp) << "member " << i;
      EXPECT_GE(th.reading(), th.clueTemp.x);
      EXPECT_LE(th.reading(), th.clueTemp.y);
      EXPECT_LT(th.reading(), 0) << "the clue reads below zero";
      EXPECT_EQ(th.reading(), master.reading()) << "member " << i;
      EXPECT_TRUE(std::regex_match(th.text->text, oneDecimal)) << th.text->text;
      EXPECT_EQ(th.text->text, master.text->text);
    }
  }
  // Switched off throughout, and still once a second, from the master client only.
  int readings = t.Received(0, "SyncSetTempValue") - before;
  // Four seconds should bring about four readings; one either way is allowed because the timer
  // does not start in step with the test.
  EXPECT_GE(readings, 3);
  EXPECT_LE(readings, 5);
  for (int i = 1; i < t.size(); ++i)
    EXPECT_EQ(t.Received(i, "SyncSetTempValue"), t.Received(0, "SyncSetTempValue"));

  t.PlaceGhost({19.05f, 1, 12});
  // At 4.05 the range changes without a step in between, as it is worked out on each call. The
  // reading itself only follows with the next tick, hence the 1.1 s.
  EXPECT_EQ(&master.CurrentRange(), &master.usualTemp);
  t.m.RunFor(1.1);
  EXPECT_GE(master.reading(), master.usualTemp.x);
  EXPECT_LE(master.reading(), master.usualTemp.y);

  // Switching on shows the panel with the latest reading, on every member.
  const int holder = t.size() - 1;
  t.Hold(holder, kTermometr);
  t.hand(holder, holder).UseTool();
  ASSERT_TRUE(t.m.StepUntil(
      [&] {
        for (int i = 0; i < t.size(); ++i)
          if (!t.tool(i, kTermometr).isUsed) return false;
        return true;
      },
      60));
  for (int i = 0; i < t.size(); ++i) {
    Termometr& th = t.tool<Termometr>(i, kTermometr);
    EXPECT_TRUE(th.isUsed && th.panel->activeSelf()) << "member " << i;
    EXPECT_EQ(th.text->text, Termometr::FormatReading(master.reading()));
  }
}

TEST_P(SimpleTools, TheUVLampShowsItsLightOnlyWhileOnWithASwitchSoundEachTime) {
  ToolMission t(KindWith({EvidenceType::HandPrints}), GetParam());
  const int holder = t.size() - 1;
  t.Hold(holder, kUVLamp);
  // Ends with a second switch-on, so the lamp has to come back after being off. Each pass expects
  // exactly one more sound, for switching off too.
  for (bool on : {true, false, true}) {
    size_t sounds = t.Plays(0, "GameSounds/ToolSwitch").size();
    t.hand(holder, holder).UseTool();
    t.m.Step(2);
    for (int i = 0; i < t.size(); ++i) {
      UVLamp& lamp = t.tool<UVLamp>(i, kUVLamp);
      EXPECT_EQ(lamp.isUsed, on) << "member " << i;
      EXPECT_EQ(lamp.light->activeSelf(), on) << "member " << i;
    }
    EXPECT_EQ(t.Plays(0, "GameSounds/ToolSwitch").size(), sounds + 1);
  }
  EXPECT_EQ(t.tool(0, kUVLamp).objectName(), "UV flashlight");
}

TEST_P(SimpleTools, TheSedativeLowersTheFearOnceWhateverTheTeamSizeAndIsThenLocked) {
  ToolMission t(TestKind(), GetParam());
  Ghost& ghost = *t.m.ghost(0);
  // Set on member 0's ghost, the one read back below. One dose takes 70 to 30; if each copy in a
  // team of four applied its own, the fear would not stop there.
  ghost.fear = 70;
  const int holder = t.size() - 1;
  t.Hold(holder, kSedative);
  EXPECT_EQ(t.tool(holder, kSedative).objectName(), "Sedative");
  t.hand(holder, holder).UseTool();
  t.m.RunFor(0.5);
  EXPECT_FLOAT_EQ(ghost.fear, 30);
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t.tool<Sedative>(i, kSedative).usageCount, 0) << "member " << i;
    EXPECT_EQ(t.tool(i, kSedative).objectName(), "Sedative locked");
    EXPECT_TRUE(t.hand(i, holder).hasTool()) << "dropped before its second";
  }
  // Together with the 0.5 s above this makes 1.1 s, just past the second after which the empty
  // sedative is dropped.
  t.m.RunFor(0.6);
  for (int i = 0; i < t.size(); ++i) EXPECT_FALSE(t.hand(i, holder).hasTool()) << "member " << i;
  // Empty: another use, even sent by hand, changes nothing.
  t.tool(0, kSedative).SyncUse();
  t.m.RunFor(1.2);
  EXPECT_FLOAT_EQ(ghost.fear, 30);
  // One sound over the whole test shows that the second use was ignored altogether and not merely
  // left without effect on the fear.
  EXPECT_EQ(t.Plays(0, "GameSounds/Drinking").size(), 1u);
}

TEST_P(SimpleTools, IncenseSmokesFiveRealSecondsWhateverTheTimeScaleThenFallsAndStaysLocked) {
  ToolMission t(TestKind(), GetParam());
  const int holder = t.size() - 1;
  t.Hold(holder, kIncense);
  // At a quarter of normal speed a timer on scaled time would need 20 real seconds for the five,
  // so the smoke would still be rising at the checks below.
  for (int i = 0; i < t.size(); ++i) t.app(i).time().timeScale = 0.25f;
  t.hand(holder, holder).UseTool();
  t.m.Step(1);
  for (int i = 0; i < t.size(); ++i) {
    Incense& in = t.tool<Incense>(i, kIncense);
    EXPECT_TRUE(in.isActive && in.smoke->isPlaying()) << "member " << i;
    EXPECT_TRUE(in.isLocked());
    EXPECT_EQ(in.objectName(), "Incense locked");
  }
  // A second press while it smokes does nothing.
  t.hand(holder, holder).UseTool();
  t.m.RunFor(4.8);
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_TRUE(t.tool<Incense>(i, kIncense).isActive) << "member " << i;
    // A play count of 1 proves that the second press did not restart the smoke, which isActive
    // alone could not show.
    EXPECT_EQ(t.tool<Incense>(i, kIncense).smoke->playCount(), 1);
  }
  // Now about 5.1 s since lighting: the smoke is over, but the drop is still most of a second
  // away.
  t.m.RunFor(0.3);
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_FALSE(t.tool<Incense>(i, kIncense).isActive) << "member " << i;
    EXPECT_TRUE(t.hand(i, holder).hasTool()) << "falls a second after the smoke";
  }
  // About 6.1 s in all, five of smoke and one of delay, so the stick has left the hand.
  t.m.RunFor(1);
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_FALSE(t.hand(i, holder).hasTool()) << "member " << i;
    EXPECT_TRUE(t.tool(i, kIncense).isLocked()) << "a spent stick stays locked";
  }
  // Lit once: a use that reaches it again lights nothing.
  t.tool(0, kIncense).SyncUse();
  t.m.Step(2);
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_FALSE(t.tool<Incense>(i, kIncense).isActive);
    EXPECT_TRUE(t.tool(i, kIncense).isLocked()) << "a second use must not unlock it";
  }
}

INSTANTIATE_TEST_SUITE_P(Teams, SimpleTools, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Members"; });

// 21.25 lies exactly between two results and goes to the even digit, 21.2. Plain formatting would
// print -0.04 as "-0.0", so the sign has to be removed once the rounded value is zero.
TEST(TermometrFormat, OneDecimalAndNoNegativeZero) {
  const std::pair<float, const char*> cases[] = {{-7.96f, "-8.0"}, {-0.04f, "0.0"}, {0, "0.0"},
                                                 {21.25f, "21.2"}, {3.06f, "3.1"},  {15, "15.0"}};
  for (auto [value, text] : cases) EXPECT_EQ(Termometr::FormatReading(value), text) << value;
}

}  // namespace
}  // namespace sv::game::test
