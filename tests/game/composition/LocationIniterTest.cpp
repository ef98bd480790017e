/*
 * Runs whole teams of devices through the location's set-up and checks that they all end with the
 * same players, tools and loot. LocationFixture builds the team, and its received-call lists show
 * the order in which the steps went over the network. Member 0 is the master client and also the
 * reference: PlacedItems takes a snapshot of its items, and the other members' snapshots are
 * compared with that by view id. The later tests change one condition each: generator state, loot
 * counts, a member who leaves, and actor numbers past the spawn points.
 */
#include "game/composition/LocationIniter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../player/LocationFixture.h"
#include "engine/physics/Rigidbody.h"
#include "game/loot/WeightedItem.h"

namespace sv::game::test {
namespace {

// Received calls are looked up by this view id, so it has to match the one the location's initer
// carries.
constexpr int32_t kIniterView = 3;

// What a member holds of the tools or the loot: view id -> template name and resting place.
struct Placed {
  std::string name;
  Vector3 position;
};
// Loot is a kind of ToolItem, so one search finds both and the cast tells them apart. The map is
// sorted by view id, which lets a test read the lowest and highest id from its ends; two items
// sharing an id would collapse into one entry and show up as a short count.
std::map<int32_t, Placed> PlacedItems(App& app, bool loot) {
  std::map<int32_t, Placed> out;
  for (ToolItem* t : app.FindObjectsOfType<ToolItem>(true))
    if ((dynamic_cast<WeightedItem*>(t) != nullptr) == loot)
      out[t->viewId()] = {t->gameObject().name(), t->transform().position()};
  return out;
}

class LocationIniterTeam : public ::testing::TestWithParam<int> {};

// With two members the master client's list has 12 entries: two reports before each of the three
// counted steps, DoSpawnPlayers, GhostInit and LoadToolItems, then those three calls and the last
// three, which follow without another wait.
TEST_P(LocationIniterTeam, MasterDrivesTheCountedStepsInOrderAndEveryoneEndsAlike) {
  const int n = GetParam();
  LocationFixture team({.members = n});
  team.Start();
  if (HasFailure()) team.DumpLogs();

  // The master client hears every member before each counted step, and nothing else comes between.
  std::vector<std::string> expected;
  auto reports = [&] { expected.insert(expected.end(), n, "ReadyRequestToMaster"); };
  reports();
  expected.push_back("DoSpawnPlayers");
  reports();
  expected.push_back("GhostInit");
  reports();
  expected.insert(expected.end(), {"LoadToolItems", "DestroyToolItemRigidBody", "LoadWeightedItems",
                                   "DestroyWeightedItemRigidBodies"});
  EXPECT_EQ(team.ReceivedNames(0, kIniterView), expected);
  // The other members' lists are compared without the reports, so just the order of the six calls
  // counts here. A team of one skips this loop.
  for (int i = 1; i < n; ++i)
    EXPECT_EQ(
        team.ReceivedNames(i, kIniterView, "ReadyRequestToMaster"),
        (std::vector<std::string>{"DoSpawnPlayers", "GhostInit", "LoadToolItems", "DestroyToolItemRigidBody",
                                  "LoadWeightedItems", "DestroyWeightedItemRigidBodies"}))
        << "member " << i;

  auto tools0 = PlacedItems(team.app(0), false);
  auto loot0 = PlacedItems(team.app(0), true);
  // These size checks must stop the test on failure, because reading the first or last entry of an
  // empty map is undefined. Eight distinct ids from 15 to 22 also leave no room for a gap, and the
  // same holds for the five loot ids from 100 to 104.
  ASSERT_EQ(tools0.size(), 8u);
  EXPECT_EQ(tools0.begin()->first, 15);
  EXPECT_EQ(tools0.begin()->second.name, "EMFReader");
  EXPECT_EQ(tools0.rbegin()->first, 22);
  ASSERT_EQ(loot0.size(), 5u);
  EXPECT_EQ(loot0.begin()->first, 100);
  EXPECT_EQ(loot0.rbegin()->first, 104);

  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(team.app(i).FindObjectsOfType<PlayerBehaviour>().size(), static_cast<size_t>(n));
    EXPECT_NE(team.LocalPlayer(i), nullptr);
    EXPECT_EQ(team.app(i).FindObject("OverviewCamera"), nullptr);
    auto tools = PlacedItems(team.app(i), false);
    auto loot = PlacedItems(team.app(i), true);
    // Equal sizes plus a matching name for each id mean equal sets. Indexing the reference map
    // with an id it lacks adds an empty entry, so a stray id appears as a name mismatch.
    ASSERT_EQ(tools.size(), tools0.size());
    ASSERT_EQ(loot.size(), loot0.size());
    for (auto& [id, t] : tools) {
      EXPECT_EQ(t.name, tools0[id].name) << "tool " << id;
      EXPECT_EQ(team.ToolById(i, id)->GetComponent<Rigidbody>(), nullptr)
          << "tool " << id << " kept its body";
    }
    for (auto& [id, l] : loot) {
      EXPECT_EQ(l.name, loot0[id].name) << "loot " << id;
      EXPECT_LT(Vector3::Distance(l.position, loot0[id].position), 1e-3f) << "loot " << id;
      // Tools have lost their body by now, but loot still has one that is merely kinematic, in
      // spite of the name DestroyWeightedItemRigidBodies.
      auto* body = team.ToolById(i, id)->GetComponent<Rigidbody>();
      ASSERT_NE(body, nullptr);
      EXPECT_TRUE(body->isKinematic) << "loot " << id << " was not frozen";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Members, LocationIniterTeam, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Members"; });

TEST(LocationIniter, LootAgreesAcrossMembersWhoseSharedGeneratorsDiffer) {
  LocationFixture team({.members = 3, .lootPoints = 12, .lootToSpawn = 6});
  team.Load();
  // The master client draws the ghost from the shared generator; the others do not.
  for (int k = 0; k < 7; ++k) team.app(0).random().NextU32();
  // With seven draws on member 0, one here and none on member 1, loot picked from each device's
  // own shared generator would not be expected to agree.
  team.app(2).random().NextU32();
  ASSERT_TRUE(team.team().StepUntil([&] { return team.Initer(0)->setupFinished(); }, 1200));
  // The wait above watches member 0 alone, so the others get a little more time before their loot
  // is compared.
  team.RunFor(0.2);
  auto loot0 = PlacedItems(team.app(0), true);
  ASSERT_EQ(loot0.size(), 6u);
  for (int i = 1; i < 3; ++i) {
    auto loot = PlacedItems(team.app(i), true);
    ASSERT_EQ(loot.size(), 6u);
    for (auto& [id, l] : loot) {
      EXPECT_EQ(l.name, loot0[id].name) << "member " << i << " loot " << id;
      EXPECT_LT(Vector3::Distance(l.position, loot0[id].position), 0.05f) << "member " << i << " loot " << id;
    }
  }
}

// The expected count is the smaller of points and toSpawn: 3 points with 5 wanted give 3, and 8
// points with 5 wanted give 5. The label becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct LootCase {
  const char* label;
  int points, toSpawn;
  bool randomize;
  int expected;
};

class LocationIniterLoot : public ::testing::TestWithParam<LootCase> {};

TEST_P(LocationIniterLoot, SpawnsTheSmallerCountWithRisingViewIds) {
  const LootCase& c = GetParam();
  LocationFixture team(
      {.members = 1, .lootPoints = c.points, .lootToSpawn = c.toSpawn, .randomizeLoot = c.randomize});
  team.Start();
  LocationIniter* initer = team.Initer(0);
  // Both loops below index the list up to the expected count, so a wrong size has to end the test
  // here.
  ASSERT_EQ(initer->spawnedWeightedItems.size(), static_cast<size_t>(c.expected));
  for (int i = 0; i < c.expected; ++i) {
    GameObject* item = initer->spawnedWeightedItems[static_cast<size_t>(i)].Get();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetComponent<net::NetworkView>()->viewId, 100 + i);
  }
  // A shuffled run promises only the count and the ids. InSceneOrder is the one case that gets
  // here, with items 0 to 3 checked against the first four of six points.
  if (!c.randomize)
    for (int i = 0; i < c.expected; ++i) {
      // Unshuffled, item i starts on point i (and may settle a little below it).
      Vector3 point = initer->weightedItemSpawnPoints[static_cast<size_t>(i)]->transform().position();
      Vector3 at = initer->spawnedWeightedItems[static_cast<size_t>(i)]->transform().position();
      EXPECT_LT(std::abs(at.x - point.x) + std::abs(at.z - point.z), 0.05f) << "item " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, LocationIniterLoot,
                         ::testing::Values(LootCase{"FewerPointsThanWanted", 3, 5, true, 3},
                                           LootCase{"MorePointsThanWanted", 8, 5, true, 5},
                                           LootCase{"InSceneOrder", 6, 4, false, 4},
                                           LootCase{"NoneWanted", 4, 0, true, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LocationIniter, NoLootPointsLogsAWarningAndSpawnsNothing) {
  LocationFixture team({.members = 1, .lootPoints = 0});
  team.Start();
  EXPECT_TRUE(team.Initer(0)->spawnedWeightedItems.empty());
  EXPECT_EQ(team.app(0).log().Count("no loot templates or spawn points", LogLevel::Warning), 1);
}

TEST(LocationIniter, AMemberLeavingMidSetUpDoesNotHoldTheMasterClient) {
  LocationFixture team({.members = 3});
  // Member 2 never reaches the location, so it never reports.
  team.LoadOn({0, 1});
  team.RunFor(1.5);
  // Two of the three reports are in, so the master client has to be still waiting.
  ASSERT_EQ(team.Initer(0)->leaderStep(), 1) << "the first wait must count every member present";
  team.client(2).LeaveTeam();
  ASSERT_TRUE(team.team().StepUntil([&] { return team.Initer(0)->setupFinished(); }, 1200))
      << "master stuck at step " << team.Initer(0)->leaderStep();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(team.app(i).FindObjectsOfType<PlayerBehaviour>().size(), 2u);
}

TEST(LocationIniter, ActorsBeyondTheSpawnPointsGetAFreeOne) {
  // Actor numbers rise with every join, so members who rejoin the team get numbers past the list.
  LocationFixture team({.members = 2});
  for (int round = 0; round < 3; ++round) {
    team.client(1).LeaveTeam();
    team.Step(5);
    team.team().Join(1);
  }
  // Member 1 joined as actor 2, and three rounds of leaving and joining raise that to 3, 4 and
  // then 5.
  ASSERT_EQ(team.client(1).LocalActorNumber(), 5);
  team.Start();
  PlayerBehaviour* first = team.LocalPlayer(0);
  PlayerBehaviour* late = team.LocalPlayer(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(late, nullptr);
  LocationIniter* initer = team.Initer(1);
  Vector3 own = initer->playerPositions[1]->transform().position();
  // Actor numbers serve directly as indexes into the list, so five points cover 0 to 4. The spare
  // expected for actor 5 is index 2, not index 0, although no actor is numbered 0.
  Vector3 spare = initer->playerPositions[2]->transform().position();
  // Actor 1 has point 1; actor 5, beyond the five points, takes the first one nobody has by right.
  auto flat = [](Vector3 a, Vector3 b) { return std::abs(a.x - b.x) + std::abs(a.z - b.z); };
  EXPECT_LT(flat(first->transform().position(), own), 0.05f);
  EXPECT_LT(flat(late->transform().position(), spare), 0.05f);
  // The answer must not change once the player stands there, so a point in use by actor 5 still
  // counts as its own.
  EXPECT_EQ(initer->SpawnPointFor(5), initer->playerPositions[2].Get());
}

}  // namespace
}  // namespace sv::game::test
