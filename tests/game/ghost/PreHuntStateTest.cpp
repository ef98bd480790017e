#include "game/ghost/PreHuntState.h"

#include <gtest/gtest.h>

#include "game/ghost/GhostTeam.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"

namespace sv::game::test {
namespace {

constexpr double kFrame = 1.0 / 60.0 + 1e-6;

bool AllSwitches(GhostTeam& t, int i, bool locked) {
  for (LightSwitcher* s : t.app(i).FindObjectsOfType<LightSwitcher>())
    if (s->locked != locked) return false;
  return true;
}

// preHuntDelay 16 and huntDuration 30: the panic ends at 16 s, the hunt starts 0.2 s later, the haven-kill
// decision falls 25 or 26 s into it and the hunt ends at 30 s; the house goes dark, shut and locked with
// the pre-hunt's start and is freed (lights left off) with the hunt's end, on every member alike.
TEST(PreHuntState, FollowsTheTimelineAndSetsTheHuntConditionsOnEveryMember) {
  auto kind = TestKind();
  kind->huntChance = {100};
  kind->killChanceWhenInHaven = 100;  // the decision always passes, so it shows in the log
  GhostTeam t(kind, {.members = 2});
  // A player has left the front door open.
  for (int i = 0; i < t.size(); ++i) t.frontDoor(i).Action(false);
  t.RunFor(1.1);
  for (int i = 0; i < t.size(); ++i) ASSERT_TRUE(t.frontDoor(i).isOpened && t.lights(i).currentLightStatus());

  double start = t.app(0).time().time;
  t.StartPreHunt();
  t.Step(7);  // the ghost's swing takes a tenth of a second
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(t.lights(i).currentLightStatus());
    EXPECT_FALSE(t.frontDoor(i).isOpened);
    EXPECT_TRUE(t.frontDoor(i).locked);
    EXPECT_TRUE(AllSwitches(t, i, true));
    EXPECT_EQ(t.player(i, i).panics.size(), 1u) << "each member panics its own player";
    int preHuntPlays = 0;
    for (const char* clip : {"PreHunt_01_rise", "PreHunt_02_breath", "PreHunt_03_hum"})
      preHuntPlays += static_cast<int>(t.Plays(i, std::string("GameSounds/GhostPreHunt/") + clip).size());
    EXPECT_EQ(preHuntPlays, 1);
  }
  // A player cannot switch the lights back on meanwhile.
  t.app(1).FindObjectOfType<LightSwitcher>()->Action(false);
  EXPECT_FALSE(t.lights(1).currentLightStatus());

  Ghost& g = *t.ghost(0);
  ASSERT_TRUE(t.StepUntil([&] { return g.IsInState<HuntState>(); }));
  double huntStart = t.app(0).time().time;
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    // Each member's clock is its own; the pre-hunt began there when its first call arrived.
    double began = t.calls(i).TimeOf("SetHuntConditions(true)");
    EXPECT_NEAR(t.calls(i).TimeOf("SyncStopPanic") - began, 16.0, kFrame);
    ASSERT_EQ(t.player(i, i).panicStops.size(), 1u);
    EXPECT_NEAR(t.player(i, i).panicStops[0] - began, 16.0, kFrame);
    EXPECT_NEAR(t.calls(i).TimeOf("SyncPlayHuntSound") - began, 16.2, kFrame);
  }
  EXPECT_NEAR(huntStart - start, 16.2, kFrame);
  float hunting = t.agent().speed;
  EXPECT_GE(hunting, kind->speed + 0.5f);
  EXPECT_LE(hunting, kind->speed + 2.0f);

  ASSERT_TRUE(t.StepUntil([&] { return t.app(0).log().Contains("Kill chance."); }));
  double decision = t.app(0).time().time - huntStart;
  EXPECT_TRUE(std::abs(decision - 25) < kFrame || std::abs(decision - 26) < kFrame) << decision;

  ASSERT_TRUE(t.StepUntil([&] { return g.IsInState<IdleState>(); }));
  EXPECT_NEAR(t.app(0).time().time - huntStart, 30.0, kFrame);
  t.Step(2);
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(t.calls(i).TimeOf("SetHuntConditions(false)") - t.calls(i).TimeOf("SyncPlayHuntSound"), 30.0,
                kFrame);
    EXPECT_FALSE(t.frontDoor(i).locked);
    EXPECT_TRUE(AllSwitches(t, i, false));
    EXPECT_FALSE(t.lights(i).currentLightStatus()) << "the lights stay as the hunt left them";
  }
  EXPECT_FLOAT_EQ(t.agent().speed, kind->speed);
  EXPECT_FLOAT_EQ(g.activity, 0.0f);
}

// The tutorial's scenes switch states themselves; a pre-hunt left early must not start a hunt later.
TEST(PreHuntState, APreHuntLeftEarlyStartsNoHunt) {
  auto kind = TestKind();
  kind->huntChance = {100};
  kind->preHuntDelay = 2;
  GhostTeam t(kind, {.members = 1});
  t.StartPreHunt();
  t.RunFor(1.0);
  t.ghost(0)->SetState<IdleState>();
  t.RunFor(3.0);
  EXPECT_TRUE(t.ghost(0)->IsInState<IdleState>());
  EXPECT_EQ(t.calls(0).Count("SyncStopPanic"), 0);
}

// The photo that kills the ghost during its pre-hunt takes the pre-hunt's timer with the ghost; the panic
// must still end, once, on every member.
TEST(PreHuntState, AGhostKilledDuringAPreHuntStopsThePanicOnEveryMember) {
  auto kind = TestKind();
  kind->huntChance = {100};
  GhostTeam t(kind, {.members = 3});
  t.StartPreHunt();
  t.Step(7);
  for (int i = 0; i < t.size(); ++i) ASSERT_EQ(t.player(i, i).panics.size(), 1u) << "member " << i;
  t.sync(2).KillGhost();
  t.RunFor(kind->preHuntDelay + 2.0);
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.calls(i).Count("SyncStopPanic"), 1);
    EXPECT_EQ(t.player(i, i).panicStops.size(), 1u);
    EXPECT_LT(t.calls(i).TimeOf("SyncStopPanic") - t.calls(i).TimeOf("SyncKillGhost"), 0.1);
    EXPECT_EQ(t.calls(i).Count("SyncPlayHuntSound"), 0) << "no hunt after the death";
  }
}

}  // namespace
}  // namespace sv::game::test
