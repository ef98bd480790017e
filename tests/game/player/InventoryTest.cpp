/*
 * Checks how tools and loot move between the world and a player's hand, comparing every member's
 * own copy of the scene. A pick-up is decided by the master client, here member 0: another
 * member's TryPickUp only asks, and the hand fills once the SyncPickUp call has arrived, so tests
 * step the team before looking. A drop takes effect at once for the one who drops and a little
 * later for the others. Most tests share one started team of three; the race and the lost-link
 * tests build their own because they need other hub settings or cut a member off.
 */
#include "game/player/Inventory.h"

#include <gtest/gtest.h>

#include "LocationFixture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/loot/WeightedItem.h"
#include "net/NetworkTransform.h"

namespace sv::game::test {
namespace {

// These are view ids, which ToolById matches within one member's scene, so the same number finds a
// different object on each member.
constexpr int32_t kEmf = 15;
constexpr int32_t kRadio = 19;

class InventoryTest : public ::testing::Test {
 protected:
  // A fatal failure inside Start makes gtest skip the test body, so the tests below can count on
  // players and tools being there.
  void SetUp() override { team.Start(); }
  void TearDown() override {
    if (HasFailure()) team.DumpLogs();
  }
  // Dereferences without a check, so it needs a member whose player has already spawned.
  Inventory& Hand(int member) { return *team.LocalPlayer(member)->inventory; }
  // Counts receipts rather than sends: one broadcast can add one per member. Compare totals from
  // before and after an action instead of expecting an exact number.
  int SentPickUps() {
    int n = 0;
    for (int i = 0; i < team.size(); ++i) n += team.CountReceived(i, "SyncPickUp");
    return n;
  }
  LocationFixture team{{.members = 3}};
};

TEST_F(InventoryTest, PickUpPutsTheToolInTheSameHandOnEveryMemberAndDropTossesItForward) {
  ToolItem* emf = team.ToolById(1, kEmf);
  ASSERT_TRUE(Hand(1).TryPickUp(emf));
  EXPECT_FALSE(Hand(1).hasTool()) << "the master client says who gets it";
  // Gives the request time to reach the master client and its answer time to reach every member.
  team.Step(2);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    Inventory& copy = *team.PlayerOf(i, 1)->inventory;
    ToolItem* tool = team.ToolById(i, kEmf);
    ASSERT_EQ(copy.currentTool(), tool);
    // While held, the tool follows its parent, the hand. A body, an enabled collider or a running
    // network transform would compete with that, so all three must be out of action on each copy.
    EXPECT_EQ(tool->GetComponent<Rigidbody>(), nullptr);
    EXPECT_FALSE(tool->GetComponent<Collider>()->enabled());
    EXPECT_FALSE(tool->GetComponent<net::NetworkTransform>()->enabled());
    EXPECT_EQ(tool->GetComponent<Collider>()->registered(), false);
    EXPECT_TRUE(tool->holder() == team.PlayerOf(i, 1));
  }
  // The glide is still under way at 0.3 s, as a later test relies on, and over by 1.2 s. The local
  // position is relative to the hand, so near zero means arrived.
  team.RunFor(1.2);
  EXPECT_LT(emf->transform().localPosition().Magnitude(), 0.05f) << "the tool glides into the hand";

  Vector3 head = team.LocalPlayer(1)->inventory->head->transform().position();
  Vector3 forward = team.LocalPlayer(1)->inventory->head->transform().forward();
  ASSERT_TRUE(Hand(1).TryDrop());
  // Position and velocity are checked before any frame runs, since one step of flight would
  // already exceed the 1e-4 tolerance.
  EXPECT_LT(Vector3::Distance(emf->transform().position(), head - Vector3(0, 0.1f, 0)), 1e-4f);
  ASSERT_NE(emf->GetComponent<Rigidbody>(), nullptr);
  EXPECT_LT(Vector3::Distance(emf->GetComponent<Rigidbody>()->velocity(), forward * 5), 1e-4f);
  team.Step(2);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    ToolItem* tool = team.ToolById(i, kEmf);
    EXPECT_FALSE(team.PlayerOf(i, 1)->inventory->hasTool());
    EXPECT_EQ(tool->gameObject().parent(), nullptr);
    EXPECT_TRUE(tool->GetComponent<Collider>()->enabled());
    EXPECT_TRUE(tool->GetComponent<net::NetworkTransform>()->enabled());
    EXPECT_NE(tool->GetComponent<Rigidbody>(), nullptr);
  }
  // Watched on member 2, who neither held the tool nor decides about it. Free fall covers about
  // 1.2 m in 0.5 s, so asking for 0.2 m leaves room for lag.
  float y0 = team.ToolById(2, kEmf)->transform().position().y;
  team.RunFor(0.5);
  EXPECT_LT(team.ToolById(2, kEmf)->transform().position().y, y0 - 0.2f)
      << "the dropped tool falls everywhere";

  // Anyone may take it again.
  EXPECT_TRUE(Hand(2).TryPickUp(team.ToolById(2, kEmf)));
  team.Step(2);
  EXPECT_EQ(team.PlayerOf(0, 2)->inventory->currentTool(), team.ToolById(0, kEmf));
}

TEST_F(InventoryTest, RefusedPickUpsAndEmptyDropsSendNothing) {
  ASSERT_TRUE(Hand(0).TryPickUp(team.ToolById(0, kEmf)));
  team.Step(2);
  // Taken after the successful pick-up has fully arrived, so that its own receipts don't count
  // against the refusals.
  int before = SentPickUps();
  EXPECT_FALSE(Hand(0).TryPickUp(team.ToolById(0, kRadio))) << "one thing at a time";
  EXPECT_FALSE(Hand(1).TryPickUp(nullptr));
  EXPECT_FALSE(Hand(1).TryDrop()) << "nothing held";
  team.Step(2);
  EXPECT_EQ(SentPickUps(), before);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(team.CountReceived(i, "SyncTryDrop"), 0);
  EXPECT_EQ(Hand(0).currentTool(), team.ToolById(0, kEmf));
}

struct WeightCase {
  const char* label;
  float limitOverWeight;  // the carry limit minus the item's weight
  bool taken;
};

class InventoryWeight : public InventoryTest, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(InventoryWeight, LootUpToTheCarryLimitIsTaken) {
  WeightedItem* loot = nullptr;
  // A failed cast sets loot back to null, so after the loop it is either the first loot found or
  // null.
  for (ToolItem* t : team.app(0).FindObjectsOfType<ToolItem>())
    if ((loot = dynamic_cast<WeightedItem*>(t))) break;
  ASSERT_NE(loot, nullptr);
  // The limit is derived from the item, so any loot will do: at weight 4 the cases give limits of
  // 4.5, 4 and 3.99, and only the last refuses.
  Hand(0).maxCarryWeight = loot->Weight() + GetParam().limitOverWeight;
  int before = SentPickUps();
  EXPECT_EQ(Hand(0).TryPickUp(loot), GetParam().taken);
  team.Step(2);
  EXPECT_EQ(SentPickUps() > before, GetParam().taken);
  EXPECT_EQ(loot->isUsed, GetParam().taken) << "taking loot marks it held on the picker's machine";
}

// The label becomes the end of the test's name, so it must be unique and hold only characters
// gtest accepts.
INSTANTIATE_TEST_SUITE_P(Limits, InventoryWeight,
                         ::testing::Values(WeightCase{"Lighter", 0.5f, true}, WeightCase{"Equal", 0.0f, true},
                                           WeightCase{"Heavier", -0.01f, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(InventoryTest, DropDuringThePickUpGlideStopsItAndTossesFromBelowTheHead) {
  ToolItem* radio = team.ToolById(0, kRadio);
  ASSERT_TRUE(Hand(0).TryPickUp(radio));
  team.RunFor(0.3);
  ASSERT_GT(radio->transform().localPosition().Magnitude(), 0.05f) << "still on its way to the hand";
  Vector3 head = Hand(0).head->transform().position();
  ASSERT_TRUE(Hand(0).TryDrop());
  // The toss starts 0.1 m below the head however far the glide had got.
  EXPECT_LT(Vector3::Distance(radio->transform().position(), head - Vector3(0, 0.1f, 0)), 1e-4f);
  EXPECT_EQ(radio->gameObject().parent(), nullptr);
  team.Step(1);
  // The glide no longer pulls it: it moves as a thrown body, away from the player.
  Vector3 a = radio->transform().position();
  team.Step(10);
  EXPECT_GT(Vector3::Distance(radio->transform().position(), head), Vector3::Distance(a, head));
}

TEST_F(InventoryTest, ToolInfoNamesWhatIsHeld) {
  EXPECT_EQ(Hand(0).GetToolInfo(), "No tool");
  // Member 0 is the master client, so its hand is filled as soon as the call returns and no step
  // is needed.
  ASSERT_TRUE(Hand(0).TryPickUp(team.ToolById(0, kRadio)));
  EXPECT_EQ(Hand(0).GetToolInfo(), "Radio");
  ASSERT_TRUE(Hand(0).TryDrop());
  WeightedItem* loot = nullptr;
  for (ToolItem* t : team.app(0).FindObjectsOfType<ToolItem>())
    if ((loot = dynamic_cast<WeightedItem*>(t)) && loot->Weight() <= Hand(0).maxCarryWeight) break;
  ASSERT_NE(loot, nullptr);
  // A price with one decimal shows that the text is padded to two.
  loot->_currentPrice = 12.5f;
  ASSERT_TRUE(Hand(0).TryPickUp(loot));
  EXPECT_EQ(Hand(0).GetToolInfo(), loot->objectName() + " ($12.50)");
  EXPECT_EQ(Hand(0).heldAs<WeightedItem>(), loot);
}

TEST_F(InventoryTest, OnlyTheMasterClientFillsAHandAndOnlyTheOwnerAsksForIt) {
  // Member 2 fills member 1's hand, and member 1 its own without asking: every receiver drops both.
  team.PlayerOf(2, 1)->networkView->RPC("SyncPickUp", net::RemoteTarget::All, kEmf);
  team.LocalPlayer(1)->networkView->RPC("SyncPickUp", net::RemoteTarget::All, kRadio);
  // Member 2 asks on member 1's behalf: the master drops the request.
  team.PlayerOf(2, 1)->networkView->RPC("RequestPickUp", net::RemoteTarget::MasterClient, kEmf);
  team.Step(3);
  // The senders' own copies are checked too, as a call to All must not fill the hand there either.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(team.PlayerOf(i, 1)->inventory->hasTool()) << "member " << i;
  EXPECT_TRUE(team.app(0).log().Contains("Inventory.RequestPickUp on view"));
}

// The actors whose players hold the tool `toolId`, as member i sees them.
static std::vector<int32_t> HoldersOf(LocationFixture& team, int i, int32_t toolId) {
  // An empty list means nobody holds it, and more than one entry means the members' hands
  // disagree. The test for a held tool comes first so that an empty hand can't match a tool that
  // wasn't found.
  std::vector<int32_t> out;
  for (PlayerBehaviour* p : team.app(i).FindObjectsOfType<PlayerBehaviour>(true))
    if (p->inventory && p->inventory->currentTool() &&
        p->inventory->currentTool() == team.ToolById(i, toolId))
      out.push_back(p->ownerActor());
  return out;
}

TEST(InventoryRace, TwoMembersTakingOneToolInOneFrameEndWithOneHolderEverywhere) {
  // The jitter exceeds the delay, so either request may reach the master client first; the test
  // therefore accepts either winner. The fixed seed keeps runs comparable.
  LocationFixture team({.members = 3, .hub = {.delay = 0.01, .jitter = 0.06, .seed = 11}});
  team.Start();
  Inventory& a = *team.LocalPlayer(1)->inventory;
  Inventory& b = *team.LocalPlayer(2)->inventory;
  // Both calls succeed because neither member has heard of the other's request yet.
  ASSERT_TRUE(a.TryPickUp(team.ToolById(1, kEmf)));
  ASSERT_TRUE(b.TryPickUp(team.ToolById(2, kEmf)));
  team.RunFor(1.5);
  std::vector<int32_t> first = HoldersOf(team, 0, kEmf);
  ASSERT_EQ(first.size(), 1u) << "the master client's view";
  EXPECT_TRUE(first[0] == team.client(1).LocalActorNumber() || first[0] == team.client(2).LocalActorNumber());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(HoldersOf(team, i, kEmf), first);
    ToolItem* tool = team.ToolById(i, kEmf);
    ASSERT_NE(tool->holder(), nullptr);
    EXPECT_EQ(tool->holder()->ownerActor(), first[0]) << "the tool sits in the holder's hand";
  }
  // The one left empty-handed may still take another tool.
  Inventory& loser = first[0] == team.client(1).LocalActorNumber() ? b : a;
  EXPECT_FALSE(loser.hasTool());
  // The tool must come from the loser's own scene: if member 1 won, the radio is looked up on
  // member 2.
  ASSERT_TRUE(loser.TryPickUp(team.ToolById(first[0] == team.client(1).LocalActorNumber() ? 2 : 1, kRadio)));
  team.RunFor(0.5);
  EXPECT_TRUE(loser.hasTool());
}

TEST(InventoryLeave, AToolInTheHandOfAMemberWhoDropsOffIsLeftWhereItsHolderStood) {
  LocationFixture team({.members = 3});
  team.Start();
  ASSERT_TRUE(team.LocalPlayer(1)->inventory->TryPickUp(team.ToolById(1, kEmf)));
  team.RunFor(1.2);
  // Indexed by member number, so slot 1 stays unused. Each remaining member is later held to where
  // it saw the head itself.
  std::vector<Vector3> stood(3);
  for (int i : {0, 2}) {
    ASSERT_EQ(HoldersOf(team, i, kEmf), std::vector<int32_t>{team.client(1).LocalActorNumber()});
    stood[static_cast<size_t>(i)] = team.PlayerOf(i, 1)->inventory->head->transform().position();
  }
  int32_t gone = team.client(1).LocalActorNumber();
  team.client(1).settings().rejoinSeconds = 0;  // it stays away: its slot waits, its objects are gone
  ASSERT_TRUE(team.team().CutOff(1));
  // A member who lost its link may be gone from the list or still listed as away; both count.
  auto dropped = [&](int i) {
    const net::Member* m = team.client(i).FindMember(gone);
    return !m || m->isAway;
  };
  ASSERT_TRUE(team.team().StepUntil([&] { return dropped(0) && dropped(2); }, 60 * 20));
  for (int i : {0, 2}) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(team.PlayerOf(i, 1), nullptr) << "the player went with its member";
    // The tool was a child of the player's hand, so it survives only if it is detached before the
    // player is destroyed.
    ToolItem* tool = team.ToolById(i, kEmf);
    ASSERT_NE(tool, nullptr) << "the tool went with its holder";
    EXPECT_EQ(tool->gameObject().parent(), nullptr);
    EXPECT_EQ(tool->holder(), nullptr);
    EXPECT_NE(tool->GetComponent<Rigidbody>(), nullptr);
    EXPECT_TRUE(tool->GetComponent<Collider>()->enabled());
    EXPECT_TRUE(tool->GetComponent<net::NetworkTransform>()->enabled());
    EXPECT_LT(Vector3::Distance(tool->transform().position(), stood[static_cast<size_t>(i)]), 0.5f);
  }
  // Being near each member's own remembered spot isn't enough: two copies 0.4 m off in opposite
  // directions would pass that and still lie 0.8 m apart.
  EXPECT_LT(Vector3::Distance(team.ToolById(0, kEmf)->transform().position(),
                              team.ToolById(2, kEmf)->transform().position()),
            0.5f);
  // Whoever is left can take it up again.
  ASSERT_TRUE(team.LocalPlayer(2)->inventory->TryPickUp(team.ToolById(2, kEmf)));
  team.RunFor(0.5);
  EXPECT_EQ(HoldersOf(team, 0, kEmf), std::vector<int32_t>{team.client(2).LocalActorNumber()});
  EXPECT_EQ(HoldersOf(team, 2, kEmf), std::vector<int32_t>{team.client(2).LocalActorNumber()});
}

}  // namespace
}  // namespace sv::game::test
