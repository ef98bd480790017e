// The agreement hashes over the shipped location: four members on a rough network agree at the set-up's
// point and after a door swings, and a member that loses the door's call is named, with the door.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/audio/AudioSystem.h"
#include "game/Registration.h"
#include "game/agreement/Agreement.h"
#include "game/audio/AudioManager.h"
#include "game/ghost/GhostSync.h"
#include "game/interactables/Door.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/SystemInteractive.h"
#include "game/tools/ToolItem.h"
#include "support/TeamFixture.h"

namespace sv::game {
namespace {

struct Case {
  const char* name;
  int lossyMember;  // -1: nobody loses the call
};

// Four members keeping agreement points over a hub with this delay, jitter and loss.
sv::test::TeamFixtureOptions Keeping(double delay, double jitter, double loss) {
  sv::test::TeamFixtureOptions o;
  o.members = 4;
  o.hub.delay = delay;
  o.hub.jitter = jitter;
  o.hub.loss = loss;
  o.prepareApp = [](App& a, int) {
    RegisterGame(a);
    (void)a.Service<AudioSystem>();
    a.Service<AgreementLog>().Attach();
  };
  return o;
}

// Every member in the shipped house, with the audio manager the sounds go through.
void InTheHouse(sv::test::TeamFixture& team) {
  ASSERT_TRUE(team.LoadSceneAll("ShadowVORN"));
  for (int i = 0; i < team.size(); ++i)
    if (!AudioManager::instance(team.app(i))) team.app(i).Instantiate("Prefabs/AudioManager");
}

class AgreementTest : public ::testing::TestWithParam<Case> {};

TEST_P(AgreementTest, MembersAgreeUnlessOneLosesADoorsCall) {
  sv::test::TeamFixture team(Keeping(0.08, 0.04, 0.03));
  ASSERT_NO_FATAL_FAILURE(InTheHouse(team));
  auto points = [&](int i) -> const std::vector<AgreementPoint>& {
    return team.app(i).Service<AgreementLog>().points();
  };
  ASSERT_TRUE(team.StepUntil(
      [&] {
        for (int i = 0; i < team.size(); ++i)
          if (points(i).empty()) return false;
        return true;
      },
      60 * 60))
      << "not every member took the set-up's point";
  for (int i = 0; i < team.size(); ++i) EXPECT_EQ(points(i)[0].name, "setup");

  const Case& c = GetParam();
  if (c.lossyMember >= 0)
    team.client(c.lossyMember).dropIncoming = [](std::string_view name, int32_t) {
      return name == "SyncAction";
    };
  // The master client's player steps up to the front door and opens it.
  Door* door = nullptr;
  for (Door* d : team.app(0).FindObjectsOfType<Door>(true))
    if (d->gameObject().name() == "FrontDoor") door = d;
  ASSERT_NE(door, nullptr);
  for (PlayerBehaviour* p : team.app(0).FindObjectsOfType<PlayerBehaviour>(true))
    if (p->isLocal()) p->transform().SetPosition(door->transform().position() + Vector3(0, 0, -1));
  team.Find<SystemInteractive>(0)->DoSyncAction(door);
  team.RunFor(3);
  ASSERT_TRUE(door->isOpened);

  for (int i = 0; i < team.size(); ++i) team.app(i).Service<AgreementLog>().Mark("door opened");
  std::vector<const std::vector<AgreementPoint>*> all;
  for (int i = 0; i < team.size(); ++i) all.push_back(&points(i));
  AgreementReport r = CompareAgreement(all);
  EXPECT_EQ(r.compared, 2);
  if (c.lossyMember < 0) {
    EXPECT_TRUE(r.agreed) << (r.differences.empty() ? "" : r.differences[0]);
    return;
  }
  ASSERT_FALSE(r.agreed);
  EXPECT_EQ(r.firstPoint, "door opened");
  EXPECT_EQ(r.firstIndex, 2);
  EXPECT_EQ(r.members, std::vector<int>{c.lossyMember});
  ASSERT_EQ(r.differences.size(), 1u);
  EXPECT_EQ(r.differences[0], "member " + std::to_string(c.lossyMember) + ": doors: FrontDoor: open / shut");
}

INSTANTIATE_TEST_SUITE_P(Team, AgreementTest,
                         ::testing::Values(Case{"everyone", -1}, Case{"memberTwoLoses", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Found by the bots' missions: a player killed while holding something drops it through a call of its
// own from inside the kill's handler, while every other member empties the dead player's hands there and
// then. The death's point must read the same on all four, on a delayed network too.
TEST(AgreementTeam, AMemberKilledHoldingAToolAgreesWithTheOthersAtItsDeath) {
  sv::test::TeamFixture team(Keeping(0.1, 0.05, 0));
  ASSERT_NO_FATAL_FAILURE(InTheHouse(team));
  auto points = [&](int i) -> const std::vector<AgreementPoint>& {
    return team.app(i).Service<AgreementLog>().points();
  };
  auto local = [&](int i) -> PlayerBehaviour* {
    for (PlayerBehaviour* p : team.app(i).FindObjectsOfType<PlayerBehaviour>(true))
      if (p->isLocal()) return p;
    return nullptr;
  };
  ASSERT_TRUE(team.StepUntil([&] { return !points(3).empty() && !points(0).empty(); }, 60 * 60));
  PlayerBehaviour* victim = local(3);
  ASSERT_NE(victim, nullptr);
  ToolItem* tool = nullptr;
  for (ToolItem* t : team.app(3).FindObjectsOfType<ToolItem>(true))
    if (t->gameObject().name() == "EMFReader") tool = t;
  ASSERT_NE(tool, nullptr);
  victim->transform().SetPosition(tool->transform().position() + Vector3(0, 0, 1));
  team.RunFor(0.5);
  ASSERT_TRUE(victim->inventory->TryPickUp(tool));
  ASSERT_TRUE(team.StepUntil([&] { return tool->holder() == victim; }, 300));
  team.RunFor(1);  // the others see it in the victim's hand too
  PlayerBehaviour* victimOnMaster = nullptr;
  for (PlayerBehaviour* p : team.app(0).FindObjectsOfType<PlayerBehaviour>(true))
    if (p->ownerActor() == team.client(3).LocalActorNumber()) victimOnMaster = p;
  ASSERT_NE(victimOnMaster, nullptr);
  team.Find<GhostSync>(0)->Kill(victimOnMaster);
  ASSERT_TRUE(team.StepUntil(
      [&] {
        for (int i = 0; i < team.size(); ++i)
          if (points(i).size() < 2) return false;
        return true;
      },
      300));
  team.RunFor(1);
  std::vector<const std::vector<AgreementPoint>*> all;
  for (int i = 0; i < team.size(); ++i) all.push_back(&points(i));
  AgreementReport r = CompareAgreement(all);
  EXPECT_EQ(points(0)[1].name, "death 1");
  EXPECT_GE(r.compared, 2);
  EXPECT_TRUE(r.agreed) << r.firstPoint << ": " << (r.differences.empty() ? "" : r.differences[0]);
}

TEST(AgreementDigest, NamesEveryDifferingLineAndOnlyThose) {
  SharedStateDigest a{
      {{"doors", {"FrontDoor: open", "BathroomDoor: shut"}}, {"loot", {"Vase 103: $90 Hall"}}}};
  SharedStateDigest b = a;
  EXPECT_EQ(a.Hash(), b.Hash());
  EXPECT_TRUE(DigestDifferences(a, b).empty());
  b.groups[1].lines[0] = "Vase 103: $90 in cart";
  b.groups[0].lines.push_back("StudyDoor: shut");
  EXPECT_NE(a.Hash(), b.Hash());
  EXPECT_EQ(DigestDifferences(a, b), (std::vector<std::string>{"doors: (none) / StudyDoor: shut",
                                                               "loot: Vase 103: $90 Hall / $90 in cart"}));
  // A line moved from one group to the next is a different state, not the same text.
  SharedStateDigest c{{{"doors", {"x"}}, {"loot", {}}}}, d{{{"doors", {}}, {"loot", {"x"}}}};
  EXPECT_NE(c.Hash(), d.Hash());
}

}  // namespace
}  // namespace sv::game
