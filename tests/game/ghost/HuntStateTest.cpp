#include "game/ghost/HuntState.h"

#include <gtest/gtest.h>

#include "game/ghost/GhostTeam.h"
#include "game/ghost/IdleState.h"

namespace sv::game::test {
namespace {

std::shared_ptr<GhostProfile> HuntingKind() {
  auto kind = TestKind();
  kind->huntChance = {100};
  kind->preHuntDelay = 1;
  kind->huntDuration = 40;
  kind->killChanceWhenInHaven = -1;  // the haven-kill decision never passes
  return kind;
}

bool IsPointOf(const Room& room, Vector3 p) {
  for (auto& np : room.navigationPoints)
    if ((np->transform().position() - p).Magnitude() < 0.05f) return true;
  return false;
}

// A player in the shut wardrobe is not chased: the ghost walks to a point of that player's room and patrols
// it, a new point every 1.25 s. Once the player opens the wardrobe the next update makes them the target.
TEST(HuntState, AHiddenPlayerIsNotChasedUntilTheWardrobeOpensAndTheGhostPatrolsTheirRoom) {
  GhostTeam t(HuntingKind(), {.members = 2});
  Vector3 inWardrobe = t.Point(0, "Wardrobe") + Vector3{0, 0.1f, 0};
  t.MovePlayer(1, inWardrobe);  // member 0 stays in the yard, outside the house
  t.StartPreHunt();
  ASSERT_TRUE(t.StepUntil([&] { return t.hunt() != nullptr; }));
  HuntState& h = *t.hunt();
  ASSERT_EQ(h.alivePlayersInHouse.size(), 1u);
  EXPECT_FALSE(h.targetPlayer);

  ASSERT_TRUE(t.StepUntil([&] { return h.isPatroling; }, 60 * 20))
      << "the ghost never reached its first patrol point";
  Room& bedroom = t.room(0, 3);
  EXPECT_EQ(h.nearestRoom.Get(), &bedroom);
  EXPECT_TRUE(IsPointOf(bedroom, h.firstNavigationPoint->transform().position()));
  EXPECT_FLOAT_EQ(h.updatePeriod(), HuntState::kPatrolPeriod);
  for (int k = 0; k < 8; ++k) {
    t.RunFor(0.5);
    EXPECT_TRUE(IsPointOf(bedroom, t.agent().destination())) << "patrols the hidden player's room";
    EXPECT_FALSE(h.targetPlayer);
  }
  EXPECT_FALSE(t.player(0, 1).isDead);

  // The hidden player opens the wardrobe (on every member, as the interaction does).
  for (int i = 0; i < t.size(); ++i) t.wardrobeDoor(i).Action(false);
  t.RunFor(1.3);
  EXPECT_EQ(h.targetPlayer.Get(), &t.player(0, 1));
  ASSERT_TRUE(t.StepUntil([&] { return t.player(1, 1).isDead; }, 60 * 20));
  EXPECT_TRUE(t.player(0, 1).isDead);
}

// Once chosen, the target is followed wherever it goes, out of the house too, and killed within 2 units.
TEST(HuntState, TheTargetIsChasedOutOfTheHouseAndKilledThere) {
  GhostTeam t(HuntingKind(), {.members = 1});
  t.MovePlayer(0, t.Point(0, "H2"));
  t.StartPreHunt();
  ASSERT_TRUE(t.StepUntil([&] { return t.hunt() != nullptr; }));
  ASSERT_EQ(t.hunt()->targetPlayer.Get(), &t.player(0, 0));
  Vector3 yard{4, 0, -12};
  ASSERT_FALSE(t.ghost(0)->IsInHouse(yard));
  t.MovePlayer(0, yard);
  TestPlayer& p = t.player(0, 0);
  Vector3 ghostBeforeKill;  // the kill puts the ghost back on its spawn point at once
  ASSERT_TRUE(t.StepUntil(
      [&] {
        if (!p.isDead) ghostBeforeKill = t.presenter(0).position();
        return p.isDead;
      },
      60 * 30));
  // Within reach as the last frame before the kill left it (the ghost then walks one more frame).
  EXPECT_LE(Vector3::Distance(ghostBeforeKill, yard), HuntState::kKillDistance + 0.1f);
  EXPECT_FALSE(t.ghost(0)->IsInHouse(ghostBeforeKill)) << "the kill happened outside";
  EXPECT_EQ(p.localDeaths, 1);
  // The kill ends the hunt at once; the speed is the kind's again.
  EXPECT_TRUE(t.ghost(0)->IsInState<IdleState>());
  EXPECT_FLOAT_EQ(t.agent().speed, t.kind().speed);
}

// The hunt takes the nearest unsheltered player of those alive in the house at its start; the dead,
// those outside and those hidden are passed over.
TEST(HuntState, TargetsTheNearestUnshelteredLivingPlayerInTheHouse) {
  GhostTeam t(HuntingKind(), {.members = 4});
  Ghost& g = *t.ghost(0);
  Vector3 ghostAt = g.spawn;
  t.MovePlayer(0, ghostAt + Vector3{1, 0, 0});                    // nearest, but dead
  t.MovePlayer(1, t.Point(0, "Wardrobe") + Vector3{0, 0.1f, 0});  // hidden
  t.MovePlayer(2, t.Point(0, "B2"));
  t.MovePlayer(3, t.Point(0, "H1"));
  t.player(0, 0).isDead = true;
  t.StartPreHunt();
  ASSERT_TRUE(t.StepUntil([&] { return t.hunt() != nullptr; }));
  HuntState& h = *t.hunt();
  ASSERT_EQ(h.alivePlayersInHouse.size(), 3u);
  EXPECT_EQ(h.alivePlayersInHouse[0].Get(), &t.player(0, 3)) << "nearest first";
  EXPECT_EQ(h.targetPlayer.Get(), &t.player(0, 3));
}

// Shortly before the end, a passing haven-kill decision sends the ghost after the player who was nearest
// at the start, however well hidden.
TEST(HuntState, APassingHavenKillDecisionTakesTheHiddenPlayer) {
  auto kind = HuntingKind();
  kind->huntDuration = 8;
  kind->killChanceWhenInHaven = 100;
  GhostTeam t(kind, {.members = 1});
  t.MovePlayer(0, t.Point(0, "Wardrobe") + Vector3{0, 0.1f, 0});
  t.StartPreHunt();
  ASSERT_TRUE(t.StepUntil([&] { return t.hunt() != nullptr; }));
  EXPECT_FALSE(t.hunt()->targetPlayer);
  t.RunFor(2.9);
  EXPECT_FALSE(t.hunt()->targetPlayer) << "not before huntDuration - 5";
  ASSERT_TRUE(t.StepUntil([&] { return t.player(0, 0).isDead; }, 60 * 6));
}

}  // namespace
}  // namespace sv::game::test
