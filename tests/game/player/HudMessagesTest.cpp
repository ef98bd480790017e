// The HUD's messages over a team of three in the small location: a line when a team-mate leaves, loses
// its link and comes back, or dies (saying where), and the death screen after the player's own death.
#include "game/player/HudMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LocationFixture.h"

namespace sv::game::test {
namespace {

class HudMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { team.Start(); }
  void TearDown() override {
    if (HasFailure()) team.DumpLogs();
  }
  HudMessages& Messages(int member) {
    HudMessages* m = HudMessages::OfLocalPlayer(team.app(member));
    EXPECT_NE(m, nullptr);
    return *m;
  }
  bool Says(int member, const std::string& line) {
    auto lines = Messages(member).notices();
    return std::find(lines.begin(), lines.end(), line) != lines.end() &&
           Messages(member).noticeText->text.find(line) != std::string::npos;
  }
  LocationFixture team{{.members = 3}};
};

TEST_F(HudMessagesTest, ATeamMateLeavingLosingItsLinkAndComingBackIsSaid) {
  ASSERT_TRUE(team.team().CutOff(1));
  EXPECT_TRUE(team.team().StepUntil([&] { return Says(0, "Player1 lost connection"); }, 60 * 30));
  EXPECT_TRUE(team.team().StepUntil([&] { return Says(0, "Player1 is back"); }, 60 * 60));
  ASSERT_TRUE(team.client(2).LeaveTeam());
  EXPECT_TRUE(team.team().StepUntil([&] { return Says(0, "Player2 left the team"); }, 60 * 30));
  EXPECT_FALSE(Says(1, "Player1 lost connection")) << "nobody is told of their own link";

  // Each line stays a few seconds.
  team.RunFor(HudMessages::kNoticeSeconds + 0.5);
  EXPECT_TRUE(Messages(0).notices().empty());
  EXPECT_EQ(Messages(0).noticeText->text, "");
}

TEST_F(HudMessagesTest, ADeathIsSaidToTheOthersAndShownToTheDeadWithWhereItHappened) {
  // As member 0 sees them: member 1 falls in the house, member 2 outside it.
  team.PlayerOf(0, 1)->transform().SetPosition({0, 0, 5});
  team.PlayerOf(0, 1)->SyncDeath();
  EXPECT_TRUE(Says(0, "Player1 was caught by the ghost in the house"));
  team.PlayerOf(0, 2)->transform().SetPosition({0, 0, -10});
  team.PlayerOf(0, 2)->SyncDeath();
  EXPECT_TRUE(Says(0, "Player2 was caught by the ghost outside"));

  PlayerBehaviour* me = team.LocalPlayer(0);
  HudMessages& mine = Messages(0);
  EXPECT_FALSE(mine.deathScreen->activeInHierarchy());
  me->transform().SetPosition({0, 0, 5});
  me->isDead = true;
  me->LocalDeath();
  ASSERT_TRUE(team.team().StepUntil([&] { return mine.deathScreen->activeInHierarchy(); }, 60 * 20))
      << "the death screen follows the scare";
  EXPECT_EQ(mine.deathText->text.rfind("You were caught by the ghost in the house.", 0), 0u)
      << mine.deathText->text;
  team.RunFor(HudMessages::kDeathScreenSeconds + 0.5);
  EXPECT_FALSE(mine.deathScreen->activeInHierarchy());
}

// Team-mates wear their names over their heads on everyone else's screen; nobody sees their own.
TEST_F(HudMessagesTest, ATeamMatesNameShowsOverItsHead) {
  for (int viewer = 0; viewer < 3; ++viewer)
    for (int owner = 0; owner < 3; ++owner) {
      PlayerBehaviour* p = team.PlayerOf(viewer, owner);
      ASSERT_NE(p, nullptr);
      SCOPED_TRACE(std::to_string(viewer) + " sees " + std::to_string(owner));
      EXPECT_EQ(p->nameTag.Get() != nullptr, viewer != owner);
      if (viewer != owner && p->nameTag) {
        EXPECT_TRUE(p->nameTag->gameObject().activeInHierarchy());
        EXPECT_EQ(p->nameTag->text, "Player" + std::to_string(owner));
      }
    }
}

}  // namespace
}  // namespace sv::game::test
