// The mission outlives its master client: cut off in each of the ghost's states, the master's ghost goes
// on on the member the service names next, over a hub with delay, jitter and loss. The cut-off master
// stops running it as soon as it notices; the pre-hunt and the hunt end when they would have on the old
// master (its clock at the state's entry plus the kind's timings), and the team then plays the mission
// to its end under the new master.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/ghost/HouseMission.h"
#include "game/ghost/IdleState.h"
#include "game/ghost/ParanormalActivityState.h"
#include "game/tools/Termometr.h"

namespace sv::game::test {
namespace {

constexpr double kFrame = 1.0 / 60.0 + 1e-6;

enum class CutIn { Idle, Burst, PreHunt, Hunt };

std::string Name(CutIn c) {
  switch (c) {
    case CutIn::Idle:
      return "Idle";
    case CutIn::Burst:
      return "ParanormalBurst";
    case CutIn::PreHunt:
      return "PreHunt";
    case CutIn::Hunt:
      return "Hunt";
  }
  return "?";
}

std::shared_ptr<GhostProfile> MigratingKind() {
  auto kind = TestKind();
  kind->huntChance = {100};
  kind->preHuntDelay = 3;
  kind->huntDuration = 12;
  kind->killChanceWhenInHaven = -1;
  kind->GiveMeASign_InRoom = {100, 0};
  return kind;
}

net::HubSettings Lossy() {
  net::HubSettings h;
  h.delay = 0.005;
  h.jitter = 0.02;
  h.loss = 0.05;
  h.cutTimeout = 1.0;
  h.seed = 11;
  return h;
}

// The first frame on which `done` holds, on member `clock`'s game time; -1 when it never does.
double WhenFirst(HouseMission& m, int clock, const std::function<bool()>& done, int maxFrames) {
  return m.StepUntil(done, maxFrames) ? m.app(clock).time().time : -1;
}

class GhostMigration : public ::testing::TestWithParam<CutIn> {};

TEST_P(GhostMigration, TheNextMasterCarriesTheGhostOnAndTheMissionEnds) {
  auto kind = MigratingKind();
  HouseMission m(kind, {.members = 3, .hub = Lossy()});
  Ghost& old = *m.ghost(0);
  // When the old master would have ended the current pre-hunt or hunt, on its own clock.
  double oldEnd = -1;
  // Everyone stays in the truck for now: nobody in the house, so nothing but the clock moves the ghost.
  switch (GetParam()) {
    case CutIn::Idle:
      m.RunFor(1.0);
      break;
    case CutIn::Burst:
      kind->huntChance = {0};
      old.activity = 100;
      old.MakeDecisionByActivity();
      ASSERT_TRUE(m.app(0).log().Contains("PARANORMAL"));
      kind->huntChance = {100};
      break;
    case CutIn::PreHunt:
      old.activity = 100;
      old.MakeDecisionByActivity();
      ASSERT_TRUE(old.IsInState<PreHuntState>());
      oldEnd = m.app(0).time().time + kind->preHuntDelay + PreHuntState::kHuntStartDelay;
      m.RunFor(1.0);
      break;
    case CutIn::Hunt:
      old.activity = 100;
      old.MakeDecisionByActivity();
      ASSERT_TRUE(m.StepUntil([&] { return old.IsInState<HuntState>(); }, 60 * 5));
      oldEnd = m.app(0).time().time + kind->huntDuration;
      m.RunFor(2.0);
      break;
  }
  float fear = old.fear, activity = old.activity;
  auto spawn = old.spawn;
  int startRoom = old.startRoom.Get() ? old.startRoom->id() : -1;
  // With no way back the old master's game goes to the start screen and its ghost with the scene, so it
  // is looked up afresh rather than held.
  auto oldStopped = [&] {
    Ghost* g = m.ghost(0);
    return !g || !g->running();
  };
  // The members step in lockstep, so their clocks differ by a constant.
  double offset = m.app(1).time().time - m.app(0).time().time;

  // The old master stays away (no rejoin): the rest of the mission is the two others'.
  m.team().client(0).settings().rejoinSeconds = 0;
  ASSERT_TRUE(m.team().CutOff(0));
  ASSERT_TRUE(m.StepUntil(
      [&] { return m.team().client(1).IsMasterClient() || m.team().client(2).IsMasterClient(); }, 60 * 5))
      << "nobody became master client";
  ASSERT_TRUE(m.StepUntil(oldStopped, 60 * 3))
      << "the cut-off master goes on running the ghost beside the new one";
  int heirIndex = m.team().client(1).IsMasterClient() ? 1 : 2;
  int other = 3 - heirIndex;
  Ghost& heir = *m.ghost(heirIndex);
  ASSERT_TRUE(heir.running()) << "the new master did not take the ghost over";
  EXPECT_FALSE(m.ghost(other)->running());
  EXPECT_FLOAT_EQ(heir.fear, fear);
  EXPECT_FLOAT_EQ(heir.activity, activity);
  EXPECT_EQ(heir.spawn, spawn);
  EXPECT_EQ(heir.startRoom.Get() ? heir.startRoom->id() : -1, startRoom);

  // The thermometer's readings, drawn by the master client, now come from the heir: the other member's
  // display keeps changing, and shows what the heir drew.
  {
    auto* thermometer = m.app(other).FindObjectOfType<Termometr>();
    ASSERT_NE(thermometer, nullptr);
    float before = thermometer->reading();
    ASSERT_TRUE(m.StepUntil([&] { return !(thermometer->reading() == before); }, 60 * 3))
        << "no reading reached the other member after the hand-over";
    m.Step(3);
    EXPECT_FLOAT_EQ(thermometer->reading(), m.app(heirIndex).FindObjectOfType<Termometr>()->reading());
  }

  // A hub message is late by its delay and jitter; beyond that, the heir is at most two frames off.
  double slack = 2 * kFrame + Lossy().delay + Lossy().jitter;
  switch (GetParam()) {
    case CutIn::Idle:
    case CutIn::Burst: {
      EXPECT_TRUE(heir.IsInState<IdleState>());
      // It goes on idling: within the longest idle period it sets off on a walk, which shows the ghost on
      // the other member (the old master, cut off, reaches nobody).
      int shown = m.calls(other).Count("SyncSetGhostVisibility(true)");
      EXPECT_TRUE(m.StepUntil([&] { return m.calls(other).Count("SyncSetGhostVisibility(true)") > shown; },
                              60 * (IdleState::kMaxPeriod + 2)))
          << "the ghost does not walk on the new master";
      EXPECT_TRUE(heir.IsInState<IdleState>());
      break;
    }
    case CutIn::PreHunt: {
      EXPECT_TRUE(heir.IsInState<PreHuntState>());
      double heirHunt = WhenFirst(
          m, heirIndex, [&] { return heir.IsInState<HuntState>(); }, 60 * 10);
      ASSERT_GE(heirHunt, 0);
      EXPECT_NEAR(heirHunt, oldEnd + offset, slack) << "the pre-hunt ended off time on the new master";
      double heirIdle = WhenFirst(
          m, heirIndex, [&] { return heir.IsInState<IdleState>(); }, 60 * 20);
      EXPECT_NEAR(heirIdle - heirHunt, kind->huntDuration, 2 * kFrame);
      break;
    }
    case CutIn::Hunt: {
      EXPECT_TRUE(heir.IsInState<HuntState>());
      double heirIdle = WhenFirst(
          m, heirIndex, [&] { return heir.IsInState<IdleState>(); }, 60 * 20);
      ASSERT_GE(heirIdle, 0);
      EXPECT_NEAR(heirIdle, oldEnd + offset, slack) << "the hunt ended off time on the new master";
      break;
    }
  }
  m.Step(10);
  for (int i : {1, 2}) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_FALSE(m.frontDoor(i).locked) << "the hunt's conditions must lift on everyone";
  }

  // The rest of the mission under the new master: both players go to the ghost's room, and each phrase
  // there brings a hunt that kills one of them; the last death ends the game for both.
  auto& points = heir.startRoom->navigationPoints;
  for (int i : {1, 2}) {
    Vector3 p = points[static_cast<size_t>(i) % points.size()]->transform().position();
    m.player(i, i).transform().SetPosition(p);
    ASSERT_TRUE(m.StepUntil(
        [&] { return Vector3::Distance(m.player(heirIndex, i).transform().position(), p) < 0.05f; }, 120));
  }
  std::set<int> dead;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("hunt " + std::to_string(round + 1));
    int speaker = dead.count(1) ? 2 : 1;
    m.player(speaker, speaker).OnLocalPlayerSaidPhrase(Phrase::GiveMeASign);
    ASSERT_TRUE(m.StepUntil([&] { return heir.IsInState<PreHuntState>(); }, 60))
        << "the phrase did not reach the new master's ghost";
    int victim = -1;
    ASSERT_TRUE(m.StepUntil(
        [&] {
          for (int i : {1, 2})
            if (!dead.count(i) && m.player(heirIndex, i).isDead) victim = i;
          return victim >= 0;
        },
        60 * 30));
    dead.insert(victim);
    m.Step(30);
    EXPECT_TRUE(m.player(other, victim).isDead) << "the other member did not see the death";
  }
  ASSERT_TRUE(m.StepUntil([&] { return m.calls(other).Count("SyncEndGame") == 1; }, 60 * 3));
  m.RunFor(6.2);
  for (int i : {1, 2}) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(m.Windows(i), std::vector<std::string>{"Gallery"});
    EXPECT_FALSE(m.frontDoor(i).locked);
    EXPECT_EQ(m.sync(i).fearValue(), m.sync(heirIndex).fearValue());
    EXPECT_LT(Vector3::Distance(m.presenter(i).position(), m.presenter(heirIndex).position()), 0.3f);
  }
  EXPECT_TRUE(oldStopped());
}

INSTANTIATE_TEST_SUITE_P(States, GhostMigration,
                         ::testing::Values(CutIn::Idle, CutIn::Burst, CutIn::PreHunt, CutIn::Hunt),
                         [](const auto& info) { return Name(info.param); });

// A state update from anyone but the master client is dropped on arrival, as every ghost call is, and
// a successor never hears it.
TEST(GhostMigration, AStateUpdateFromAnotherMemberIsDropped) {
  HouseMission m(MigratingKind(), {.members = 3});
  net::Bytes forged;
  net::Writer w(forged);
  m.ghost(0)->WriteRunState(w);
  int32_t view = m.ghost(1)->networkView->viewId;
  m.ghost(1)->networkView->RPC("SyncGhostState", net::RemoteTarget::Others, forged);
  m.Step(5);
  int32_t sender = m.team().client(1).LocalActorNumber();
  for (int i : {0, 2})
    EXPECT_TRUE(m.app(i).log().Contains("SyncGhostState on view " + std::to_string(view) + " from actor " +
                                        std::to_string(sender)))
        << "member " << i;
}

}  // namespace
}  // namespace sv::game::test
