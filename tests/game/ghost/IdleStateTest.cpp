#include "game/ghost/IdleState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/ghost/GhostTeam.h"
#include "game/ghost/HouseMission.h"

namespace sv::game::test {
namespace {

constexpr double kFrame = 1.0 / 60.0 + 1e-6;

// The idle ghost walks to another point of its start room after a whole number of seconds from 9 to 15,
// drawn anew for every wait.
TEST(IdleState, WandersBetweenItsRoomsPointsEveryNineToFifteenSeconds) {
  GhostTeam t(TestKind(), {.members = 1});
  Ghost& g = *t.ghost(0);
  std::vector<double> walks;
  Vector3 last = t.agent().destination();
  Vector3 stoodAt = t.presenter(0).position();
  for (int f = 0; f < 60 * 180; ++f) {
    t.Step();
    Vector3 d = t.agent().destination();
    if ((d - last).Magnitude() > 1e-3f) {
      walks.push_back(t.app(0).time().time);
      bool onAPoint = false;
      for (auto& p : g.startRoom->navigationPoints)
        onAPoint = onAPoint || (p->transform().position() - d).Magnitude() < 0.1f;
      EXPECT_TRUE(onAPoint) << "walks only between the start room's points";
      EXPECT_GT((d - stoodAt).Magnitude(), 0.1f) << "never to the point it stands on";
      last = d;
    }
    if (t.agent().remainingDistance() < 0.01f) stoodAt = t.presenter(0).position();
  }
  ASSERT_GE(walks.size(), 12u);
  std::set<long> periods;
  for (size_t k = 1; k < walks.size(); ++k) {
    double period = walks[k] - walks[k - 1];
    EXPECT_NEAR(period, std::round(period), kFrame) << "a whole number of seconds";
    EXPECT_GE(std::lround(period), IdleState::kMinPeriod);
    EXPECT_LE(std::lround(period), IdleState::kMaxPeriod);
    periods.insert(std::lround(period));
  }
  EXPECT_GE(periods.size(), 3u) << "the period is drawn for every wait";
}

// In the shipped house too, where the body stands a little above the point it was put on: an idle walk
// never goes to the point it stands on (which would leave the ghost standing for a whole period).
TEST(IdleState, InTheHouseAWalkNeverPicksThePointTheGhostStandsOn) {
  HouseMission m(TestKind(), {.members = 1});
  Ghost& g = *m.ghost(0);
  ASSERT_TRUE(g.IsInState<IdleState>());
  auto& points = g.startRoom->navigationPoints;
  ASSERT_GE(points.size(), 2u);
  for (int k = 0; k < 40; ++k) {
    Vector3 at = points[static_cast<size_t>(k) % points.size()]->transform().position();
    m.presenter(0).TeleportTo(at);
    g.state->Update(g);
    Vector3 to = m.presenter(0).agent().destination();
    EXPECT_GT(Vector3::Distance({to.x, 0, to.z}, {at.x, 0, at.z}), IdleState::kSamePoint) << "walk " << k;
  }
}

// A burst of activity returns the ghost, hidden, to its spawn point with activity back at 0.
TEST(IdleState, ABurstPutsTheGhostBackOnItsSpawnPointHidden) {
  GhostTeam t(TestKind(), {.members = 2});
  Ghost& g = *t.ghost(0);
  t.presenter(0).GoTo(t.Point(0, "B2"));
  t.RunFor(2.0);
  ASSERT_GT(Vector3::Distance(t.presenter(0).position(), g.spawn), 1.0f);
  g.activity = 100;
  g.MakeDecisionByActivity();  // the kind never hunts: a burst
  EXPECT_TRUE(t.app(0).log().Contains("PARANORMAL"));
  EXPECT_TRUE(g.IsInState<IdleState>());
  EXPECT_FLOAT_EQ(g.activity, 0.0f);
  EXPECT_LT(Vector3::Distance(t.presenter(0).position(), g.spawn), 0.3f);
  EXPECT_FALSE(t.presenter(0).ghostView->visibility());
}

}  // namespace
}  // namespace sv::game::test
