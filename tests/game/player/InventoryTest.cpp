#include "game/player/Inventory.h"

#include <gtest/gtest.h>

#include "LocationFixture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/loot/WeightedItem.h"
#include "net/NetworkTransform.h"

namespace sv::game::test {
namespace {

constexpr int32_t kEmf = 15;
constexpr int32_t kRadio = 19;

class InventoryTest : public ::testing::Test {
 protected:
  void SetUp() override { team.Start(); }
  void TearDown() override {
    if (HasFailure()) team.DumpLogs();
  }
  Inventory& Hand(int member) { return *team.LocalPlayer(member)->inventory; }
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
  EXPECT_EQ(Hand(1).currentTool(), emf) << "a call to All has already run on the picker";
  team.Step(2);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    Inventory& copy = *team.PlayerOf(i, 1)->inventory;
    ToolItem* tool = team.ToolById(i, kEmf);
    ASSERT_EQ(copy.currentTool(), tool);
    EXPECT_EQ(tool->GetComponent<Rigidbody>(), nullptr);
    EXPECT_FALSE(tool->GetComponent<Collider>()->enabled());
    EXPECT_FALSE(tool->GetComponent<net::NetworkTransform>()->enabled());
    EXPECT_EQ(tool->GetComponent<Collider>()->registered(), false);
    EXPECT_TRUE(tool->holder() == team.PlayerOf(i, 1));
  }
  team.RunFor(1.2);
  EXPECT_LT(emf->transform().localPosition().Magnitude(), 0.05f) << "the tool glides into the hand";

  Vector3 head = team.LocalPlayer(1)->inventory->head->transform().position();
  Vector3 forward = team.LocalPlayer(1)->inventory->head->transform().forward();
  ASSERT_TRUE(Hand(1).TryDrop());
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
  for (ToolItem* t : team.app(0).FindObjectsOfType<ToolItem>())
    if ((loot = dynamic_cast<WeightedItem*>(t))) break;
  ASSERT_NE(loot, nullptr);
  Hand(0).maxCarryWeight = loot->Weight() + GetParam().limitOverWeight;
  int before = SentPickUps();
  EXPECT_EQ(Hand(0).TryPickUp(loot), GetParam().taken);
  team.Step(2);
  EXPECT_EQ(SentPickUps() > before, GetParam().taken);
  EXPECT_EQ(loot->isUsed, GetParam().taken) << "taking loot marks it held on the picker's machine";
}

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
  ASSERT_TRUE(Hand(0).TryPickUp(team.ToolById(0, kRadio)));
  EXPECT_EQ(Hand(0).GetToolInfo(), "Radio");
  ASSERT_TRUE(Hand(0).TryDrop());
  WeightedItem* loot = nullptr;
  for (ToolItem* t : team.app(0).FindObjectsOfType<ToolItem>())
    if ((loot = dynamic_cast<WeightedItem*>(t)) && loot->Weight() <= Hand(0).maxCarryWeight) break;
  ASSERT_NE(loot, nullptr);
  loot->_currentPrice = 12.5f;
  ASSERT_TRUE(Hand(0).TryPickUp(loot));
  EXPECT_EQ(Hand(0).GetToolInfo(), loot->objectName() + " ($12.50)");
  EXPECT_EQ(Hand(0).GetWeightedItem(), loot);
}

TEST_F(InventoryTest, OnlyTheOwnerMayFillOrEmptyAHand) {
  // Member 2 sends a pick-up on member 1's player view: every receiver drops it.
  PlayerBehaviour* victim = team.PlayerOf(2, 1);
  victim->networkView->RPC("SyncPickUp", net::RemoteTarget::All, kEmf);
  team.Step(3);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(team.PlayerOf(i, 1)->inventory->hasTool()) << "member " << i;
}

}  // namespace
}  // namespace sv::game::test
