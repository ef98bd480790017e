#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "engine/physics/Rigidbody.h"

namespace sv::test {
namespace {

std::vector<net::NetworkView*> SpawnedViews(App& app) {
  std::vector<net::NetworkView*> out;
  for (auto* v : app.FindObjectsOfType<net::NetworkView>())
    if (v->isNetworkSpawned()) out.push_back(v);
  return out;
}

TEST(Spawn, EveryMemberHasTheObjectWithOneViewIdAndOwnerAlsoALaterJoiner) {
  auto content = NetContent();
  TeamFixture team(NetOptions(content, 3));
  GameObject* box = team.client(1).Instantiate("Prefabs/NetBox", {1, 0, 2}, Quaternion::Euler(0, 90, 0));
  ASSERT_NE(box, nullptr);
  // Ids were in place before the object's callbacks ran.
  auto* probe = box->GetComponent<CallProbe>();
  EXPECT_EQ(probe->viewIdAtAwake, 2 * net::kViewIdsPerActor + 1);
  EXPECT_EQ(probe->ownerAtAwake, 2);
  team.StepAll();
  int late = team.AddMember();
  team.StepAll();
  for (int i = 0; i < team.size(); ++i) {
    auto views = SpawnedViews(team.app(i));
    ASSERT_EQ(views.size(), 2u) << "member " << i;  // the box and its lid
    EXPECT_EQ(views[0]->viewId, 2 * net::kViewIdsPerActor + 1);
    EXPECT_EQ(views[1]->viewId, 2 * net::kViewIdsPerActor + 2);
    for (auto* v : views) {
      EXPECT_EQ(v->OwnerActorNumber(), 2);
      EXPECT_EQ(v->IsMine(), i == 1) << "member " << i;
    }
    auto* p = views[0]->GetComponent<CallProbe>();
    EXPECT_EQ(p->viewIdAtAwake, views[0]->viewId) << "member " << i;
    Vector3 pos = views[0]->transform().position();
    EXPECT_NEAR(pos.x, 1, 1e-4);
    EXPECT_NEAR(pos.z, 2, 1e-4);
  }
  // Calls reach the lid through its own id on every member, the later joiner too.
  team.client(1).FindView(2 * net::kViewIdsPerActor + 2)->RPC("SyncInt", net::RemoteTarget::Others, 5);
  team.StepAll();
  EXPECT_EQ(team.client(late).FindView(2 * net::kViewIdsPerActor + 2)->GetComponent<CallProbe>()->ints,
            std::vector<int32_t>{5});
  // A second spawn takes the next ids.
  GameObject* second = team.client(1).Instantiate("Prefabs/NetBox", {}, Quaternion::Identity());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetComponent<net::NetworkView>()->viewId, 2 * net::kViewIdsPerActor + 3);
}

TEST(Spawn, ObjectsGoWithTheirOwnerAndWithTheOwnersRemoval) {
  auto content = NetContent();
  TeamFixture team(NetOptions(content, 3));
  GameObject* kept = team.client(0).Instantiate("Prefabs/NetBox", {}, Quaternion::Identity());
  GameObject* removed = team.client(0).Instantiate("Prefabs/NetBox", {}, Quaternion::Identity());
  team.client(2).Instantiate("Prefabs/NetBox", {}, Quaternion::Identity());
  ASSERT_TRUE(kept && removed);
  team.StepAll();
  ASSERT_EQ(SpawnedViews(team.app(1)).size(), 6u);

  team.app(0).Destroy(*removed);  // the owner's removal reaches everyone
  team.client(2).LeaveTeam();     // a member's objects go with it
  team.StepAll(2);
  for (int i : {0, 1}) {
    auto views = SpawnedViews(team.app(i));
    ASSERT_EQ(views.size(), 2u) << "member " << i;
    EXPECT_EQ(views[0]->viewId, net::kViewIdsPerActor + 1);
  }
  EXPECT_TRUE(SpawnedViews(team.app(2)).empty());  // leaving clears the leaver's copies too
  // A later joiner gets only what still exists.
  int late = team.AddMember();
  team.StepAll();
  EXPECT_EQ(SpawnedViews(team.app(late)).size(), 2u);
}

TEST(Spawn, RefusedWithoutAViewOrATemplateOrATeam) {
  auto content = NetContent();
  TeamFixture team(NetOptions(content, 2));
  EXPECT_EQ(team.client(0).Instantiate("Prefabs/Plain", {}, Quaternion::Identity()), nullptr);
  EXPECT_TRUE(team.log(0).Contains("needs 1 to 64 NetworkViews (it has 0)"));
  EXPECT_EQ(team.client(0).Instantiate("Prefabs/Missing", {}, Quaternion::Identity()), nullptr);
  team.StepAll();
  EXPECT_TRUE(team.app(1).FindObjectsOfType<CallProbe>().empty());
  // Ids are not used up by refused spawns.
  GameObject* ok = team.client(0).Instantiate("Prefabs/NetBox", {}, Quaternion::Identity());
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetComponent<net::NetworkView>()->viewId, net::kViewIdsPerActor + 1);

  team.client(1).LeaveTeam();
  EXPECT_EQ(team.client(1).Instantiate("Prefabs/NetBox", {}, Quaternion::Identity()), nullptr);
  EXPECT_TRUE(team.log(1).Contains("not in a team"));
}

TEST(PositionSync, OthersFollowTheOwnerSmoothlyAtAboutTwentyUpdatesASecond) {
  auto content = NetContent();
  auto o = NetOptions(content, 2);
  o.hub.delay = 0.03;
  o.hub.jitter = 0.03;
  TeamFixture team(o);
  GameObject* box = team.client(0).Instantiate("Prefabs/NetBox", {}, Quaternion::Identity());
  ASSERT_NE(box, nullptr);
  box->GetComponent<Mover>()->speed = 2;  // metres per second along +X on the owner
  team.StepAll(5);
  net::NetworkView* copy = team.client(1).FindView(net::kViewIdsPerActor + 1);
  ASSERT_NE(copy, nullptr);

  uint64_t before = team.hub().relay().stats().received;
  float last = copy->transform().position().x;
  int distinct = 0;
  bool backwards = false;
  for (int f = 0; f < 120; ++f) {
    team.StepAll();
    float x = copy->transform().position().x;
    if (x < last - 1e-5f) backwards = true;
    if (x > last + 1e-5f) ++distinct;
    last = x;
  }
  uint64_t sent = team.hub().relay().stats().received - before;
  EXPECT_GE(sent, 38u);
  EXPECT_LE(sent, 42u);
  EXPECT_FALSE(backwards);
  // Interpolated: the copy moves in most frames, not only when an update lands (every third frame).
  EXPECT_GT(distinct, 100);
  // About the delay plus interpolationDelay behind the owner.
  float lag = box->transform().position().x - last;
  EXPECT_GT(lag, 2 * 0.1f);
  EXPECT_LT(lag, 2 * 0.25f);

  // Once the owner stops, the copy arrives where the owner is.
  box->GetComponent<Mover>()->speed = 0;
  team.RunFor(0.5);
  EXPECT_NEAR(copy->transform().position().x, box->transform().position().x, 1e-4);
}

TEST(PositionSync, ABodyIsSimulatedByItsOwnerOnlyAndTheCopiesStandExactlyWhereTheOwnerPutsIt) {
  auto content = NetContent();
  TeamFixture team(NetOptions(content, 2));
  ASSERT_TRUE(team.LoadSceneAll("Crate"));
  Rigidbody* owned = FindNamed<Rigidbody>(team.app(0), "Crate");  // the master client's
  Rigidbody* copy = FindNamed<Rigidbody>(team.app(1), "Crate");
  ASSERT_TRUE(owned && copy);
  team.RunFor(0.5);
  float fallen = owned->transform().position().y;
  EXPECT_LT(fallen, 19) << "falls on its owner";
  EXPECT_FALSE(owned->followsTransform());
  EXPECT_TRUE(copy->followsTransform()) << "the copy plays the owner's poses back";
  EXPECT_FALSE(copy->isKinematic) << "the designer's setting stays";

  // The owner holds it still in mid-air: the copy comes to stand exactly there and stays, where a
  // simulated copy pinned to each received pose would drop a little further below it every step.
  owned->isKinematic = true;
  team.RunFor(0.5);
  float held = owned->transform().position().y;
  for (int f = 0; f < 60; ++f) {
    team.StepAll();
    ASSERT_NEAR(copy->transform().position().y, held, 1e-4) << "frame " << f;
  }

  // The master client leaves: the copy is the new master's own, simulated there, and falls.
  ASSERT_TRUE(team.client(0).LeaveTeam());
  team.StepAll(2);
  ASSERT_TRUE(team.client(1).IsMasterClient());
  EXPECT_FALSE(copy->followsTransform());
  team.RunFor(0.5);
  EXPECT_LT(copy->transform().position().y, held - 0.5f);
}

}  // namespace
}  // namespace sv::test
